#pragma once
// The scanner scene's controller: posts camera snapshots to the image-recognition service, maps
// the first known item to a sticker of the configuration and opens its media, reporting every
// state to the host.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/controllers.h"
#include "engine/base/enum_name.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/net/http.h"
#include "engine/ui/animator.h"
#include "engine/ui/ui.h"
#include "scanner/audio_handler.h"
#include "scanner/records.h"
#include "scanner/web_view_handler.h"
#include "scanner/webcam_texture_handler.h"

namespace sp {

// The value drives the screen animator; the name goes to the host.
enum ScannerState : std::int32_t {
  ScannerState_Init = -1,
  ScannerState_Start = 0,
  ScannerState_Scanning = 1,
  ScannerState_NotFound = 2,
  ScannerState_Error = 3,  // reserved: nothing enters it
  ScannerState_FoundVideo = 4,
  ScannerState_FoundAudio = 5,
  ScannerState_FoundWeb = 6,
  ScannerState_PlayVideo = 7,
  ScannerState_PlayAudio = 8,
  ScannerState_PlayWeb = 9,
};
BOOST_DESCRIBE_ENUM(ScannerState, ScannerState_Init, ScannerState_Start, ScannerState_Scanning,
                    ScannerState_NotFound, ScannerState_Error, ScannerState_FoundVideo,
                    ScannerState_FoundAudio, ScannerState_FoundWeb, ScannerState_PlayVideo,
                    ScannerState_PlayAudio, ScannerState_PlayWeb)

// "ScannerState_Start" and so on; empty for a value outside the enumeration.
const char* ScannerStateName(ScannerState state);
// The screen animator's states carry the members' names.
inline std::string AnimatorStateName(ScannerState state) {
  return ScannerStateName(state);
}

class ScannerSceneHandler : public Component, public ScannerController {
 public:
  SP_COMPONENT(ScannerSceneHandler)

  static constexpr const char* ANALYTICS_CATEGORY = "media_scanner";
  static constexpr const char* kAnimatorParameter = "scan_state";
  static constexpr const char* kSearchPath = "/search";
  static constexpr const char* kUserAgent = "ZB-Media-Scanner";
  static constexpr int kTries = 3;

  Ref<WebcamTextureHandler> mWebcamTextureHandler;
  Ref<WebViewHandler> mWebViewHandler;
  Ref<AudioHandler> mAudioHandler;
  Ref<Animator> mUIAnimator;
  std::shared_ptr<ScannerConfigData> scannerConfig;
  std::shared_ptr<StickerDescriptionData> mCurrentStickerDescription;  // within scannerConfig
  ScannerState mCurrentState = ScannerState_Init;
  std::shared_ptr<ScannerMediaData> mCurrentMediaData;
  // The picture of the running scan, 1 to kTries, for the scanning screen; 0 before any scan.
  int scanTry = 0;

  ScannerSceneHandler();

  // A configuration that does not decode is logged; the scanner then stays in
  // ScannerState_Init without a configuration.
  void SetGameConfig(const std::string& json) override;
  void PerformScan();
  Routine PerformScanAsync();
  void CloseVideoPlayer();
  void CloseAudioPlayer();
  std::string getCurrentGameState() const;

  // Appends "param=value", both escaped as query components, with "?" or "&" as needed.
  static std::string AppendQueryStringToURL(const std::string& url, const std::string& param,
                                            const std::optional<std::string>& value);
  // The address the scans are posted to: the endpoint setting with "/search" after it.
  static std::string SearchAddress(const std::string& endpoint);

  void Start() override;
  void DumpState(boost::json::object& out) const override;

 private:
  void InitGame();
  void SetState(ScannerState state);
  void SetStateDelayed(std::int32_t delay, ScannerState state);
  Routine SetStateDelayedRoutine(std::int32_t delay, ScannerState state);
  std::shared_ptr<StickerDescriptionData> getDescriptionForCatchoomId(
      const std::optional<std::string>& id) const;
  std::string WebContentLink() const;
  // What an answer of the service says, read on any thread: it may be as long as the body
  // limit, so the frames never parse it.
  struct Answer {
    std::optional<std::string> unreadable;  // why it is no list of matches
    bool matched = false;                   // at least one match
    // Of the first match that `config` describes.
    std::shared_ptr<StickerDescriptionData> description;
  };
  static Answer ReadAnswer(std::span<const std::uint8_t> body,
                           const std::shared_ptr<ScannerConfigData>& config);
  static std::shared_ptr<StickerDescriptionData> DescriptionIn(
      const std::shared_ptr<ScannerConfigData>& config, const std::optional<std::string>& id);
  // Takes one answer of the service. True when the scan is over.
  bool TakeAnswer(const Answer& answer);
};

}  // namespace sp
