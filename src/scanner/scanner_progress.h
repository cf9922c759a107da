#pragma once
// What the scanner's screens show while the player waits: which picture of a scan is on its way,
// and where the audio player is in its clip.
#include <map>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "scanner/audio_handler.h"
#include "scanner/scanner_scene_handler.h"
#include "scanner/webcam_texture_handler.h"

namespace sp {

// "Try n of 3" and a bar that fills with each picture posted.
class ScanProgress : public Component {
 public:
  SP_COMPONENT(ScanProgress)
  Ref<ScannerSceneHandler> controller;
  Ref<Image> bar;
  Ref<RichTextLabel> label;
  void Update() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state

 private:
  int shown_ = -1;
};

// The clip's name, its position and length as m:ss and a bar of the part played.
class AudioProgress : public Component {
 public:
  SP_COMPONENT(AudioProgress)
  Ref<AudioSource> source;
  Ref<AudioHandler> player;
  Ref<Image> bar;
  Ref<RichTextLabel> position;
  Ref<RichTextLabel> length;
  Ref<RichTextLabel> name;
  void Update() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state

  // Whole seconds as m:ss; negative or not a number is 0:00.
  static std::string Clock(double seconds);
  // The clip's name for the card: the address's file name without its extension.
  static std::string ClipName(const std::string& url);
};

// The camera as the player sees it: its picture once a frame has come (never a blank frame),
// a starting notice until then, and, when there is no camera for good, Scan unavailable with a
// way to the app's settings instead of the hint to point the camera.
class CameraScreen : public Component {
 public:
  SP_COMPONENT(CameraScreen)
  Ref<WebcamTextureHandler> camera;
  Ref<RawImage> view;
  Ref<GameObject> starting;
  Ref<GameObject> unavailable;
  Ref<GameObject> hint;
  Ref<Button> scan;
  void Start() override { LateUpdate(); }
  void LateUpdate() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
};

// The audio card's look beyond the player's named screens: Share greyed when the clip did not
// come (nothing to share), and the error said in the player's language (one message per kind of
// failure, the handler's error text stays for the log) with a retry where one can help.
class AudioCardLook : public Component {
 public:
  SP_COMPONENT(AudioCardLook)
  Ref<AudioHandler> player;
  Ref<Button> share;
  Ref<GameObject> retry;
  std::map<AudioHandler::Failure, Ref<GameObject>> messages;
  void LateUpdate() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
};

}  // namespace sp
