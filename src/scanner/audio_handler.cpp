/*
 * Downloads an audio clip, plays it, and on request downloads it again as a file for the share
 * sheet. Downloads run as coroutines, while Update watches the audio source and moves the animator
 * between playing and paused. The current address, tag and last kind of failure are kept in
 * members, so that Retry can repeat the step that failed and sharing knows what to fetch.
 * SharedAudioFolder clears leftovers of unfinished share downloads when it is created.
 */
#include "scanner/audio_handler.h"

#include <filesystem>
#include <system_error>

#include "bridge/bridge.h"
#include "engine/base/files.h"
#include "engine/base/text_encoding.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/http_service.h"
#include "engine/share/share.h"
#include "scanner/scanner_scene_handler.h"

namespace sp {
namespace fs = std::filesystem;
namespace {

const char* TrueFalse(bool value) {
  return value ? "True" : "False";
}

}  // namespace

SharedAudioFolder::SharedAudioFolder(Engine& engine)
    : path_(engine.settings().dataFolder + "/" + AudioHandler::kShareFolder) {
  // Without a data folder path_ would point at the file system root, so nothing is searched.
  if (engine.settings().dataFolder.empty()) return;
  std::error_code ec;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code per entry, so a file that cannot be removed does not stop the walk.
    // symlink_status does not follow links, so a link is left alone even if it points to a regular
    // file.
    std::error_code entryError;
    if (IsDownloadTemporary(it->path().filename().string()) &&
        it->symlink_status(entryError).type() == fs::file_type::regular &&
        fs::remove(it->path(), entryError))
      ++strayRemoved_;
  }
  if (strayRemoved_ > 0)
    Log("AudioHandler: removed " + std::to_string(strayRemoved_) +
        " temporary files of share downloads that did not finish");
}

AudioHandler::AudioHandler() {
  Expose("PlayAudio", [this](const std::string&) { PlayAudio(); });
  Expose("PauseAudio", [this](const std::string&) { PauseAudio(); });
  Expose("DownloadAndShareAudio", [this](const std::string&) { DownloadAndShareAudio(); });
}

// Takes the last path segment of the address, percent-decoded. The query is cut first because it
// may itself contain slashes. "a/clip%20one.mp3?x=1" gives "clip one.mp3"; an address with only a
// host gives nothing.
std::optional<std::string> AudioHandler::ShareFileName(const std::string& url) {
  std::string_view rest(url);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const size_t path = rest.find('/');
    rest = path == std::string_view::npos ? std::string_view{} : rest.substr(path);
  }
  const size_t slash = rest.rfind('/');
  const std::string name =
      PercentDecode(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
  // Checked after decoding, since "b%2Fc.mp3" turns into a name with a slash only then. The
  // explicit length 3 keeps the NUL in the search set.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    return std::nullopt;
  return name;
}

void AudioHandler::Start() {
  Engine::Get().Service<SharedAudioFolder>();  // tidied before a share can begin
  audioSource = gameObject().GetComponent<AudioSource>();
  mAnimator = gameObject().GetComponent<Animator>();
  if (!audioSource) LogError("AudioHandler: no audioSource");
  if (!mAnimator) LogError("AudioHandler: no mAnimator");
  if (shareActivityIndicator)
    shareActivityIndicator->SetActive(false);
  else
    LogError("AudioHandler: no shareActivityIndicator");
}

void AudioHandler::Update() {
  AudioSource* source = audioSource.get();
  // Forgetting the playing flag here matters after CloseAudioPlayer: with the clip gone, no paused
  // state replaces the idle one.
  if (!source || !source->clip()) {
    wasAudioPlaying = false;
    return;
  }
  const bool playing = source->isPlaying();
  // Reacts to changes only, so a clip that runs out and one paused by a button are handled alike.
  if (wasAudioPlaying && !playing) PlayState(kPausedState);
  if (!wasAudioPlaying && playing) PlayState(kPlayingState);
  wasAudioPlaying = playing;
}

void AudioHandler::PlayState(const char* state) {
  if (Animator* animator = mAnimator.get()) animator->Play(state);
}

void AudioHandler::SetErrorText(const std::string& text) {
  if (RichTextLabel* label = errorText.get()) label->text = text;
}

// The recorded failure decides what Retry does later: ClipDownload and ShareDownload can be
// repeated, the other kinds leave Retry without effect.
void AudioHandler::ShowError(Failure failure, const std::string& text) {
  failure_ = failure;
  SetErrorText(text);
  PlayState(kErrorState);
}

void AudioHandler::SetIndicator(bool shown) {
  if (GameObject* indicator = shareActivityIndicator.get()) indicator->SetActive(shown);
}

void AudioHandler::DownloadAndPlayAudio(const std::shared_ptr<ScannerAudioData>& audioData,
                                        const std::string& analyticTag) {
  if (!audioData) return;
  StartRoutine(GetAudioClip(audioData->url.value_or(""), analyticTag, audioData->allow_download));
}

// The strings are taken by value because the coroutine runs on after its caller has returned;
// references could dangle after the first wait.
Routine AudioHandler::GetAudioClip(std::string url, std::string analyticTag, bool allowDownload) {
  // Remembered before the download starts, so that Retry and sharing work with this address even
  // if it fails.
  mCurrentURL = url;
  mShareAnalyticTag = analyticTag;
  allowDownload_ = allowDownload;
  failure_ = Failure::None;
  PlayState(kDownloadingState);
  for (const Ref<GameObject>& button : downloadAndShareButtons)
    if (GameObject* b = button.get()) b->SetActive(allowDownload);

  Log("GetAudioClip: download start");
  AudioClipDownloadPtr download = Engine::Get().Service<AudioService>().GetAudioClip(url);
  co_await Await(download->request());
  const HttpRequestPtr& request = download->request();
  Log(std::string("GetAudioClip: download finished! error = ") +
      TrueFalse(request->isNetworkError()));
  if (request->isNetworkError()) {
    Log(request->error());
    ShowError(Failure::ClipDownload, "Error: " + request->error());
    co_return;
  }

  // The request can finish before the clip is ready, so isDone is polled every 0.1 seconds before
  // the clip is read.
  Log("GetAudioClip: audio play");
  while (!download->isDone()) co_await Seconds{0.1};
  const AudioClipPtr& clip = download->clip();
  if (!clip) {
    ShowError(Failure::ClipUnplayable, "Error: No Audio Clip");
  } else if (clip->loadState() == AudioDataLoadState::Failed) {
    ShowError(Failure::ClipUnplayable, "Error: Unable to load Audio File");
  } else {
    // Clears the message of an earlier failure. The playing state is not set here; it comes from
    // Update once it sees playback start.
    SetErrorText("");
    if (AudioSource* source = audioSource.get()) {
      source->SetClip(clip);
      source->Play();
    }
    Log("GetAudioClip: audio clip has been set");
  }
}

void AudioHandler::Retry() {
  if (failure_ == Failure::ClipDownload) {
    StartRoutine(GetAudioClip(mCurrentURL, mShareAnalyticTag, allowDownload_));
  } else if (failure_ == Failure::ShareDownload) {
    failure_ = Failure::None;
    const AudioSource* source = audioSource.get();
    // Leaves the error state by hand, since Update plays a state only when playback changes. The
    // clip may well have kept playing while the share failed.
    PlayState(source && source->isPlaying() ? kPlayingState : kPausedState);
    DownloadAndShareAudio();
  }
}

void AudioHandler::PlayAudio() {
  AudioSource* source = audioSource.get();
  if (source && source->clip())
    source->Play();
  else
    PlayState(kPausedState);
}

void AudioHandler::PauseAudio() {
  AudioSource* source = audioSource.get();
  if (source && source->clip()) source->Pause();
}

void AudioHandler::CloseAudioPlayer() {
  PlayState(kIdleState);
  if (AudioSource* source = audioSource.get()) {
    source->Stop();
    source->SetClip(nullptr);
  }
}

void AudioHandler::DownloadAndShareAudio() {
  // Shown before the routine starts; every way out of ShareAudio has to hide it again.
  SetIndicator(true);
  if (Bridge* bridge = Bridge::GetInstance())
    bridge->SendAnalytics(ScannerSceneHandler::ANALYTICS_CATEGORY, "share_audio", mShareAnalyticTag,
                          0);
  StartRoutine(ShareAudio(mCurrentURL));
}

// Saves the clip under its own name in the share folder, then opens the share sheet with that
// file. It fetches the address anew and does not use the clip already loaded for playing.
Routine AudioHandler::ShareAudio(std::string url) {
  Engine& engine = Engine::Get();
  const std::optional<std::string> fileName = ShareFileName(url);
  if (!fileName) {
    // A name decoded from the address must not choose where the file goes.
    LogError("AudioHandler: no usable file name in the audio address");
    // Filed as ShareSheet, not ShareDownload: the same address would give the same bad name, so
    // Retry does not repeat it.
    ShowError(Failure::ShareSheet, "Error: Invalid file name");
    SetIndicator(false);
    co_return;
  }
  const std::string& folder = engine.Service<SharedAudioFolder>().path();
  const std::string localPath = folder + "/" + *fileName;
  try {
    CreateDirectories(folder);
  } catch (const std::exception& e) {
    LogError(std::string("AudioHandler: ") + e.what());
    ShowError(Failure::ShareSheet, std::string("Error: ") + e.what());
    SetIndicator(false);
    co_return;
  }

  HttpRequestPtr request = engine.Service<HttpService>().GetToFile(url, localPath);
  co_await Await(request);
  // An error status brings an error page, not the clip: nothing is shared then.
  const bool failed = request->isNetworkError() || request->isHttpError();
  Log(std::string("GetAudioClip: download finished! error = ") + TrueFalse(failed));
  if (failed) {
    LogError(request->error());
    // This kind lets Retry run the whole share again, including its analytics event.
    ShowError(Failure::ShareDownload, "Error: " + request->error());
  } else {
    Log("GetAudioClip: audio share");
    ShareResult result = engine.Service<ShareSheet>().Share(ShareRequest{localPath});
    if (!result) ShowError(Failure::ShareSheet, "Error: " + result.error);
  }
  SetIndicator(false);
}

void AudioHandler::DumpState(boost::json::object& out) const {
  out["url"] = mCurrentURL;
  out["shareTag"] = mShareAnalyticTag;
  out["wasAudioPlaying"] = wasAudioPlaying;
  out["errorText"] = errorText ? boost::json::value(errorText->text) : boost::json::value(nullptr);
}

}  // namespace sp
