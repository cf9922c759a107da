/*
 * Drives the scan as a state machine in which the transitions go through SetState, which moves the
 * animator, runs the side effects of the new state and then reports it to the host. SetGameConfig
 * has to succeed before a match can lead to media, because the answers are looked up in
 * scannerConfig. PerformScan starts a coroutine that takes up to three pictures; ReadAnswer parses
 * each reply on the worker and TakeAnswer applies the result on the scene's side. A match passes
 * through a Found state for one second and then its Play state, which reads mCurrentMediaData and
 * mCurrentStickerDescription.
 */
#include "scanner/scanner_scene_handler.h"

#include "bridge/bridge.h"
#include "engine/base/text_encoding.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/worker.h"
#include "engine/net/http_service.h"
#include "localisation/localization_manager.h"
#include "shared_ui/audio_session_setter.h"

namespace sp {

const char* ScannerStateName(ScannerState state) {
  return EnumName(state, "");
}

namespace {

// The states in which the host is told the sticker number. The Play states that follow do not
// count.
bool IsFoundState(ScannerState state) {
  return state == ScannerState_FoundVideo || state == ScannerState_FoundAudio ||
         state == ScannerState_FoundWeb;
}

}  // namespace

// These entry points need no argument, so the handlers drop the string they are given.
ScannerSceneHandler::ScannerSceneHandler() {
  Expose("PerformScan", [this](const std::string&) { PerformScan(); });
  Expose("CloseVideoPlayer", [this](const std::string&) { CloseVideoPlayer(); });
  Expose("CloseAudioPlayer", [this](const std::string&) { CloseAudioPlayer(); });
}

void ScannerSceneHandler::Start() {
  // A missing reference is logged but does not stop the scene: the code that uses one of these
  // four checks it first and skips that step.
  if (!mWebcamTextureHandler) LogError("No mWebcamTextureHandler");
  if (!mWebViewHandler) LogError("No mWebViewHandler");
  if (!mAudioHandler) LogError("No mAudioHandler");
  if (!mUIAnimator) LogError("No mUIAnimator");
  if (WebViewHandler* viewer = mWebViewHandler.get()) {
    // The viewer keeps this callback, so it holds a Ref and looks the handler up at each call
    // instead of capturing `this`.
    Ref<ScannerSceneHandler> self(this);
    viewer->OnPlayerWantsClose = [self] {
      if (ScannerSceneHandler* handler = self.get()) handler->CloseVideoPlayer();
    };
  }
}

void ScannerSceneHandler::SetGameConfig(const std::string& json) {
  // Init goes out before the decoding, so a failure leaves the scanner in a state the host has
  // already been told about.
  SetState(ScannerState_Init);
  try {
    scannerConfig = ScannerConfigData::CreateFromJSON(json);
  } catch (const std::exception& e) {
    // Without a configuration there is nothing to scan for: the host sees no Start.
    scannerConfig = nullptr;
    LogError(std::string("ScannerSceneHandler: SetGameConfig: ") + e.what());
    return;
  }
  InitGame();
  // Reached only with a decoded configuration. The previous state is Init here, so this Start
  // closes no player.
  SetState(ScannerState_Start);
}

void ScannerSceneHandler::InitGame() {
  const size_t count =
      scannerConfig && scannerConfig->mediaDict ? scannerConfig->mediaDict->size() : 0;
  Log("Scanner with " + std::to_string(count) + " objects");
}

void ScannerSceneHandler::PerformScan() {
  SetState(ScannerState_Scanning);
}

// Only changes the state; SetState closes the web view when the state being left is PlayVideo.
// From another state this still leads to Start, but closes no web view.
void ScannerSceneHandler::CloseVideoPlayer() {
  SetState(ScannerState_Start);
}

void ScannerSceneHandler::CloseAudioPlayer() {
  SetState(ScannerState_Start);
}

// The sticker number is filled in only while a Found state is current: a video sticker is named in
// the FoundVideo report and left out of the PlayVideo one.
std::string ScannerSceneHandler::getCurrentGameState() const {
  ScannerStateData state;
  state.currentState = ScannerStateName(mCurrentState);
  state.collection = scannerConfig ? scannerConfig->collectionId.value_or("") : "";
  if (IsFoundState(mCurrentState) && mCurrentStickerDescription)
    state.stickerId = mCurrentStickerDescription->sticker_nr;
  return state.ToJSON();
}

std::shared_ptr<StickerDescriptionData> ScannerSceneHandler::getDescriptionForCatchoomId(
    const std::optional<std::string>& id) const {
  return DescriptionIn(scannerConfig, id);
}

// Static and given its configuration, so that the worker can use it without touching the
// component. Null comes back for a missing id, configuration or dictionary, for an unknown id, and
// for an id whose entry is itself null.
std::shared_ptr<StickerDescriptionData> ScannerSceneHandler::DescriptionIn(
    const std::shared_ptr<ScannerConfigData>& config, const std::optional<std::string>& id) {
  if (!id || !config || !config->mediaDict) return nullptr;
  const auto* found = config->mediaDict->Find(*id);
  return found ? *found : nullptr;
}

void ScannerSceneHandler::SetState(ScannerState state) {
  // Kept before the overwrite, because the Start and Scanning branches depend on which state is
  // being left.
  const ScannerState previous = mCurrentState;
  Log(std::string("Setting state: ") + ScannerStateName(state) +
      " from state: " + ScannerStateName(previous));
  mCurrentState = state;
  if (Animator* animator = mUIAnimator.get()) animator->SetInteger(kAnimatorParameter, state);

  switch (state) {
    case ScannerState_Init:
      break;
    case ScannerState_Start:
      // The state being left decides which player is closed, so the same Start transition serves
      // both close calls and the timed returns, where there is nothing to close.
      if (previous == ScannerState_PlayVideo && mWebViewHandler)
        mWebViewHandler->CloseWebview();
      else if (previous == ScannerState_PlayAudio && mAudioHandler)
        mAudioHandler->CloseAudioPlayer();
      break;
    case ScannerState_Scanning:
      // A scan begins only from Start. A second PerformScan during a scan reports Scanning again
      // but does not run a second loop beside the first.
      if (previous == ScannerState_Start) StartRoutine(PerformScanAsync());
      break;
    case ScannerState_NotFound:
    case ScannerState_Error:
      // The result stays on screen for one second before the scanner is ready again.
      SetStateDelayed(1, ScannerState_Start);
      break;
    case ScannerState_FoundVideo:
      SetStateDelayed(1, ScannerState_PlayVideo);
      break;
    case ScannerState_FoundAudio:
      SetStateDelayed(1, ScannerState_PlayAudio);
      break;
    case ScannerState_FoundWeb:
      SetStateDelayed(1, ScannerState_PlayWeb);
      break;
    case ScannerState_PlayVideo:
      if (mWebViewHandler) {
        // The conditional yields a temporary shared_ptr, and binding it to a const reference keeps
        // it alive to the end of this block. A missing video or address opens the view with an
        // empty string.
        const auto& video = mCurrentMediaData ? mCurrentMediaData->video : nullptr;
        mWebViewHandler->ShowWebview(video ? video->url.value_or("") : "");
      }
      break;
    case ScannerState_PlayAudio: {
      // Set before the download is started, so the category is in place when the sound begins.
      AudioSessionSetter::SetAudioSessionCategoryPlayback();
      if (mAudioHandler) {
        // Collection and sticker number joined by a comma, as in "c1,12". A missing part leaves
        // its side empty, so with neither the label is just ",".
        const std::string label =
            (scannerConfig ? scannerConfig->collectionId.value_or("") : "") + "," +
            (mCurrentStickerDescription ? mCurrentStickerDescription->sticker_nr.value_or("") : "");
        mAudioHandler->DownloadAndPlayAudio(mCurrentMediaData ? mCurrentMediaData->audio : nullptr,
                                            label);
      }
      break;
    }
    case ScannerState_PlayWeb: {
      const std::string link = WebContentLink();
      Log("Web Content: " + link);
      // javascript:, intent: and the like would run in the host's browser: sent as no link.
      const bool webAddress = IsWebAddress(link);
      if (!webAddress)
        LogError("ScannerSceneHandler: the web link is not an http or https address, not shown: " +
                 link);
      if (Bridge* bridge = Bridge::GetInstance())
        bridge->SCANNER_ShowWebContent(webAddress ? std::optional(link) : std::nullopt);
      // The page opens on the host's side, so there is no player here to wait for: the scanner
      // returns by itself, while PlayVideo and PlayAudio last until a close call.
      SetStateDelayed(1, ScannerState_Start);
      break;
    }
  }

  // Sent last, after the side effects of the state, and also when the same state is set again.
  if (Bridge* bridge = Bridge::GetInstance()) bridge->SCANNER_SendState(getCurrentGameState());
}

void ScannerSceneHandler::SetStateDelayed(std::int32_t delay, ScannerState state) {
  StartRoutine(SetStateDelayedRoutine(delay, state));
}

// The arguments are taken by value because they must outlive the caller during the wait. The
// change goes through SetState, so "previous" is the state current when the delay ends, not when
// it began.
Routine ScannerSceneHandler::SetStateDelayedRoutine(std::int32_t delay, ScannerState state) {
  co_await Seconds{static_cast<double>(delay)};
  SetState(state);
}

// Adds sticker, language and country in that order. The sticker is left out without a description,
// whereas language and country are always present and merely empty when their source is missing.
// Without an address the result starts with "?", which is no web address, and the PlayWeb branch
// then sends no link.
std::string ScannerSceneHandler::WebContentLink() const {
  const auto& web = mCurrentMediaData ? mCurrentMediaData->web : nullptr;
  std::string link = web ? web->url.value_or("") : "";
  if (mCurrentStickerDescription)
    link = AppendQueryStringToURL(link, "sticker", mCurrentStickerDescription->purchase_id);
  const LocalizationManager* localisation = LocalizationManager::instance.get();
  link = AppendQueryStringToURL(
      link, "language",
      localisation ? std::optional<std::string>(localisation->currentLanguage) : std::nullopt);
  const Bridge* bridge = Bridge::GetInstance();
  return AppendQueryStringToURL(
      link, "country", bridge ? std::optional<std::string>(bridge->getCountry()) : std::nullopt);
}

std::string ScannerSceneHandler::AppendQueryStringToURL(const std::string& url,
                                                        const std::string& param,
                                                        const std::optional<std::string>& value) {
  const std::string pair =
      EscapeQueryComponent(param) + "=" + EscapeQueryComponent(value.value_or(""));
  // The order of the tests matters, since an address ending in "?" also contains one. With the
  // pair "a=1", "p" becomes "p?a=1", "p?" becomes "p?a=1", "p?b=2" becomes "p?b=2&a=1", and
  // "p?b=2&" gets no second "&".
  if (url.ends_with('?')) return url + pair;
  if (url.find('?') != std::string::npos) return url.ends_with('&') ? url + pair : url + "&" + pair;
  return url + "?" + pair;
}

std::string ScannerSceneHandler::SearchAddress(const std::string& endpoint) {
  std::string_view base(endpoint);
  // Drops one trailing slash, as kSearchPath brings its own: "host/" and "host" both give
  // "host/search".
  if (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + kSearchPath;
}

Routine ScannerSceneHandler::PerformScanAsync() {
  // With kTries at 3, tries runs 3, 2, 1 and scanTry shows 1, 2, 3; at 0 the scan ends as
  // NotFound. A try without a picture, with a refused endpoint or with a failed request counts
  // too, so the loop cannot run forever.
  for (int tries = kTries;; --tries) {
    if (tries <= 0) {
      SetState(ScannerState_NotFound);
      co_return;
    }
    scanTry = kTries - tries + 1;
    std::int32_t width = 0, height = 0;
    std::optional<std::vector<std::uint8_t>> jpeg;
    if (WebcamTextureHandler* camera = mWebcamTextureHandler.get())
      jpeg = camera->GrabWebCamImage(width, height);
    const std::string& endpoint = Engine::Get().settings().recognitionEndpoint;
    if (!jpeg) {
      Log("ScannerSceneHandler: no camera image, nothing posted");
    } else if (!IsSecureAddress(endpoint)) {
      // Camera pictures leave the device only over a verified connection.
      LogError("ScannerSceneHandler: the recognition endpoint is not an HTTPS address");
      ReportError(ErrorCode::BadArgument, "the recognition endpoint is not an HTTPS address");
    } else {
      // The picture is moved into the request, so jpeg holds nothing useful afterwards; the next
      // try grabs a new one.
      HttpRequestPtr request = Engine::Get().Service<HttpService>().Post(
          SearchAddress(endpoint), std::move(*jpeg), "image/jpeg", {{"User-Agent", kUserAgent}});
      co_await Await(request);
      if (request->isNetworkError() || request->isHttpError()) {
        Log("Post request error! Response Code: " + std::to_string(request->responseCode()));
        Log(request->error());
      } else {
        // Read on the engine's worker against the configuration of now; the frames go on.
        struct Reading {
          Answer answer;
          bool done = false;
        };
        // Shared by the coroutine and the worker job, so it lives as long as either needs it. The
        // answer is complete before the finish step sets done, and the coroutine reads it only
        // after that.
        auto reading = std::make_shared<Reading>();
        Engine::Get().Service<EngineWorker>().Post(
            [reading, request = std::move(request),
             config = scannerConfig](const std::atomic<bool>& stop) mutable -> Worker::Finish {
              if (stop) return nullptr;  // the engine goes, and the scan with it
              reading->answer = ReadAnswer(request->body(), config);
              request.reset();  // a long body is freed here too, not in a frame
              return [reading] { reading->done = true; };
            });
        // A raw pointer: GCC 12 releases a shared_ptr captured in a co_await temporary twice.
        const Reading* waiting = reading.get();
        co_await WaitUntil{[waiting] { return waiting->done; }};
        if (TakeAnswer(reading->answer)) co_return;
      }
    }
    // Half a second between pictures, which gives the camera time to deliver a different one. It
    // also follows the last try, before NotFound.
    co_await Seconds{0.5};
  }
}

// Works on its arguments alone, which is what lets it run off the scene's thread. A decoding error
// is returned as text for TakeAnswer to log.
ScannerSceneHandler::Answer ScannerSceneHandler::ReadAnswer(
    std::span<const std::uint8_t> body, const std::shared_ptr<ScannerConfigData>& config) {
  Answer answer;
  std::optional<CatchoomIdList> matches;
  try {
    // A view of the body, not a copy, so the request must stay alive until the parsing is done.
    matches = CatchoomResponseData::CreateFromJSON(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  } catch (const std::exception& e) {
    answer.unreadable = e.what();
    return answer;
  }
  answer.matched = matches && !matches->empty();
  if (!answer.matched) return answer;
  // Null entries and ids the configuration does not know are passed over. For matches null, "x",
  // "7", "8" with only "7" and "8" configured, the description is that of "7".
  for (const auto& match : *matches) {
    if (match) answer.description = DescriptionIn(config, match->id);
    if (answer.description) break;
  }
  return answer;
}

bool ScannerSceneHandler::TakeAnswer(const Answer& answer) {
  // An unreadable or empty answer leaves the state at Scanning, and false makes the loop take
  // another picture.
  if (answer.unreadable) {
    Log(std::string("ScannerSceneHandler: unreadable recognition answer: ") + *answer.unreadable);
    return false;
  }
  if (!answer.matched) {
    Log("No sticker found yet. Continue searching");
    return false;
  }
  const std::shared_ptr<StickerDescriptionData>& description = answer.description;
  if (!description) {
    Log("Sticker Found, with No Description");
    SetState(ScannerState_NotFound);
    return false;
  }
  // Stored before the state changes, because the report of a Found state already reads the sticker
  // number from it.
  mCurrentStickerDescription = description;
  if (!description->media) {
    Log("Sticker Found, with No Media");
    SetState(ScannerState_NotFound);
    return true;
  }
  mCurrentMediaData = description->media;
  // The order sets the precedence when a sticker has several media: audio, then video, then web.
  if (mCurrentMediaData->audio) {
    SetState(ScannerState_FoundAudio);
    return true;
  }
  if (mCurrentMediaData->video) {
    SetState(ScannerState_FoundVideo);
    return true;
  }
  if (mCurrentMediaData->web) {
    SetState(ScannerState_FoundWeb);
    return true;
  }
  return false;
}

void ScannerSceneHandler::DumpState(boost::json::object& out) const {
  out["currentState"] = ScannerStateName(mCurrentState);
  out["collection"] = scannerConfig ? scannerConfig->collectionId.value_or("") : "";
  out["stickers"] =
      scannerConfig && scannerConfig->mediaDict ? scannerConfig->mediaDict->size() : 0;
  // The last described sticker stays in the dump after the return to Start, unlike in the report
  // to the host.
  if (mCurrentStickerDescription && mCurrentStickerDescription->sticker_nr)
    out["sticker"] = *mCurrentStickerDescription->sticker_nr;
}

}  // namespace sp
