#pragma once
// The scanner's audio player: downloads a sticker's clip, plays and pauses it, and downloads the
// file once more to offer it to the share sheet. Its screens are the named states of the animator
// on the same object.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/data_folder.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "scanner/records.h"

namespace sp {

class Engine;

// The share folder of an engine (a Service). Made before the engine's first share download, so
// a download temporary found there then is one a killed process left, and goes.
class SharedAudioFolder {
 public:
  explicit SharedAudioFolder(Engine& engine);
  const std::string& path() const { return path_; }
  std::size_t strayTemporariesRemoved() const { return strayRemoved_; }

 private:
  std::string path_;
  std::size_t strayRemoved_ = 0;
};

class AudioHandler : public Component {
 public:
  SP_COMPONENT(AudioHandler)

  static constexpr const char* kIdleState = "AudioPlayerIdleStateAnimation";
  static constexpr const char* kDownloadingState = "AudioPlayerDownloadingStateAnimation";
  static constexpr const char* kPlayingState = "AudioPlayerPlayingStateAnimation";
  static constexpr const char* kPausedState = "AudioPlayerPausedStateAnimation";
  static constexpr const char* kErrorState = "AudioPlayerErrorStateAnimation";
  // Under the persistent data folder.
  static constexpr const char* kShareFolder = kSharedAudioFolderName;

  Ref<GameObject> shareActivityIndicator;
  Ref<RichTextLabel> errorText;
  std::vector<Ref<GameObject>> downloadAndShareButtons;
  Ref<AudioSource> audioSource;  // taken from this object at start
  Ref<Animator> mAnimator;       // taken from this object at start
  bool wasAudioPlaying = false;
  std::string mCurrentURL;
  std::string mShareAnalyticTag;

  AudioHandler();

  // `analyticTag` labels the share event: collection identifier + "," + sticker number.
  void DownloadAndPlayAudio(const std::shared_ptr<ScannerAudioData>& audioData,
                            const std::string& analyticTag);
  void PlayAudio();
  void PauseAudio();
  void DownloadAndShareAudio();
  void CloseAudioPlayer();

  // What went wrong last, for the error screen to say in the player's language and to offer a
  // retry where one can help (a download that met the network).
  enum class Failure { None, ClipDownload, ClipUnplayable, ShareDownload, ShareSheet };
  Failure lastFailure() const { return failure_; }
  static bool RetryHelps(Failure failure) {
    return failure == Failure::ClipDownload || failure == Failure::ShareDownload;
  }
  // The failed download again: the clip's, or the share's from the player's screen.
  void Retry();

  // The file name a shared clip is stored under: the last segment of the address's path,
  // percent-decoded. Nothing when that is empty, "." or "..", or holds a path separator or NUL,
  // so the file always stays directly inside the share folder.
  static std::optional<std::string> ShareFileName(const std::string& url);

  void Start() override;
  void Update() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
  void DumpState(boost::json::object& out) const override;

 private:
  Routine GetAudioClip(std::string url, std::string analyticTag, bool allowDownload);
  Routine ShareAudio(std::string url);
  void PlayState(const char* state);
  void ShowError(Failure failure, const std::string& text);
  Failure failure_ = Failure::None;
  bool allowDownload_ = false;
  void SetErrorText(const std::string& text);
  void SetIndicator(bool shown);
};

}  // namespace sp
