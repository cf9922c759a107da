/*
 * Copies the state of the scanner, the audio player and the camera into widgets, polling it on
 * every update. Data flows one way: nothing here calls back into those sources. An empty reference
 * either skips its widget or falls back to a plain value, such as zero progress or a camera that
 * is unavailable.
 */
#include "scanner/scanner_progress.h"

#include <algorithm>
#include <cmath>

#include "localisation/localization_manager.h"

namespace sp {

void ScanProgress::Update() {
  const ScannerSceneHandler* scanner = controller.get();
  const int tries = ScannerSceneHandler::kTries;
  const int current = scanner ? std::clamp(scanner->scanTry, 0, tries) : 0;
  // The text is composed again only when the count changes. shown_ starts at -1, so the first pass
  // gets through even with a count of 0.
  if (current == shown_) return;
  shown_ = current;
  if (Image* image = bar.get()) image->fillAmount = static_cast<float>(current) / tries;
  RichTextLabel* text = label.get();
  const auto manager = LocalizationManager::instance;
  if (!text || !manager) return;
  // The number is captured by value, so the composer needs nothing from this component. A count of
  // 0 reads as try 1 while the bar stays empty.
  manager->LocalizeInstanceWithComposer(text, [shownTry = std::max(current, 1)] {
    std::string line = LocalizedString("scanner_try");
    // 13 is the length of the marker. A translation without it is shown unchanged.
    if (const size_t at = line.find("_PLACEHOLDER_"); at != std::string::npos)
      line.replace(at, 13, std::to_string(shownTry));
    return line;
  });
}

std::string AudioProgress::Clock(double seconds) {
  // The finite test must precede the cast, which is undefined for infinity or NaN. 125.9 becomes
  // 125 and reads 2:05.
  const long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
  const long s = whole % 60;
  return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

std::string AudioProgress::ClipName(const std::string& url) {
  std::string file = AudioHandler::ShareFileName(url).value_or("");
  // Only the last extension goes: a.b.mp3 gives a.b, and .mp3 stays whole.
  if (const size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

void AudioProgress::Update() {
  const AudioSource* audio = source.get();
  const AudioClipPtr clip = audio ? audio->clip() : nullptr;
  const double total = clip ? clip->length() : 0;
  const double at = audio && clip ? std::clamp(audio->time(), 0.0, total) : 0;
  if (Image* image = bar.get()) image->fillAmount = total > 0 ? static_cast<float>(at / total) : 0;
  if (RichTextLabel* label = position.get()) label->text = Clock(at);
  if (RichTextLabel* label = length.get()) label->text = Clock(total);
  if (RichTextLabel* label = name.get(); label && player)
    label->text = ClipName(player->mCurrentURL);
}

void CameraScreen::LateUpdate() {
  using Status = WebcamTextureHandler::Status;
  const WebcamTextureHandler* handler = camera.get();
  const Status status = handler ? handler->status() : Status::Unavailable;
  auto show = [](const Ref<GameObject>& object, bool shown) {
    if (GameObject* o = object.get(); o && o->activeSelf() != shown) o->SetActive(shown);
  };
  show(starting, status == Status::Starting);
  show(unavailable, status == Status::Unavailable);
  show(hint, status != Status::Unavailable);
  if (RawImage* image = view.get()) image->color.a = status == Status::Showing ? 1 : 0;
  if (Button* button = scan.get()) button->interactable = status != Status::Unavailable;
}

void AudioCardLook::LateUpdate() {
  const AudioHandler* audio = player.get();
  if (!audio) return;
  using Failure = AudioHandler::Failure;
  const Failure failure = audio->lastFailure();
  // A failed share leaves the button usable, because the clip itself did come.
  if (Button* button = share.get())
    button->interactable = failure != Failure::ClipDownload && failure != Failure::ClipUnplayable;
  for (auto& [kind, message] : messages)
    if (GameObject* m = message.get(); m && m->activeSelf() != (kind == failure))
      m->SetActive(kind == failure);
  if (GameObject* r = retry.get(); r && r->activeSelf() != AudioHandler::RetryHelps(failure))
    r->SetActive(AudioHandler::RetryHelps(failure));
}

}  // namespace sp
