#pragma once
// What a screen shows while something is on its way: a turning ring where a picture or a clip
// will appear, and the pictures that mark an empty sticker slot.
#include <memory>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"

namespace sp {

class Texture;

// Turns its object about the view axis, a full turn every `secondsPerTurn` of game time.
class LoadingSpinner : public Component {
 public:
  SP_COMPONENT(LoadingSpinner)
  float secondsPerTurn = 1.2f;
  void Update() override;

 private:
  float angle_ = 0;
};

// Keeps a raw image invisible while it has no picture (it would show as a white square), so that
// whatever lies under it, a placeholder, shows instead.
class HiddenWithoutPicture : public Component {
 public:
  SP_COMPONENT(HiddenWithoutPicture)
  void Start() override { LateUpdate(); }
  void LateUpdate() override;
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
};

// Shows `spinner` while `image` shows `placeholder`, for at most `patience` seconds of game time
// in a row: a picture that never comes leaves the plain placeholder, not an endless wait.
class LoadingWhilePlaceholder : public Component {
 public:
  SP_COMPONENT(LoadingWhilePlaceholder)
  Ref<RawImage> image;
  std::shared_ptr<Texture> placeholder;
  Ref<GameObject> spinner;
  // When set, only while this object is shown: the part of the screen that asked for the picture.
  Ref<GameObject> whileShown;
  float patience = 8;
  void LateUpdate() override;
  // The spinner it shows turns; past its patience only a new picture changes it.
  double NextFrameIn() const override { return kNoFrame; }

 private:
  float waited_ = 0;
};

// Pictures made afresh on each call; a scene makes one and shares it among its copies.
// A ring with a gap, white on transparent: tint it with the image colour.
std::shared_ptr<Texture> LoadingRingTexture();
// A rounded slot outline, white on transparent: where a sticker goes that the player has not got.
std::shared_ptr<Texture> SlotOutlineTexture();

// A spinning ring of `size` canvas units, centred in `parent` (a new ring picture when none is
// given).
GameObject& MakeLoadingSpinner(GameObject& parent, const std::string& name, float size, Color color,
                               std::shared_ptr<Texture> ring = nullptr);

// Shows or hides the child "Loading" of a picture slot (a spinner MakeLoadingSpinner put there).
void ShowLoading(GameObject* slot, bool loading);

// How an empty sticker slot and a loading one look; either may be missing.
struct SlotLook {
  std::shared_ptr<Texture> outline;
  std::shared_ptr<Texture> ring;
  // The shapes of a crest and of a sticker while their pictures come (none: nothing shown).
  std::shared_ptr<Texture> crest, sticker;
};

}  // namespace sp
