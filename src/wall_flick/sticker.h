#pragma once
// One card of the wall-flick game: a copy of the scene's card template, dressed with the
// sticker's picture and shaped to its proportions. The card object's per-frame and physics
// behaviour is its StickerMonoBehaviour; this plain object owns the copy until Deinit.
//
// What it uses of the controller (RodirozSceneHandler):
//   Routine DownloadImage(std::string url, std::string localFileName, TexturePtr fallback,
//                         std::function<void(TexturePtr)> callback);
// started on the controller with StartRoutine; a null fallback means stickerTextureFallBack.
// What it uses of StickerMonoBehaviour: SetSceneHandler(RodirozSceneHandler&),
// EnablePysics(bool), MoveToPlaceHolder(GameObject&, float), Launch(float, float, Vec3).
#include <memory>

#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/picture/texture.h"
#include "engine/scene3d/mesh.h"
#include "wall_flick/records.h"

namespace sp {

class RodirozSceneHandler;
class StickerMonoBehaviour;

class Sticker {
 public:
  // Copies `cardTemplate` at the world position of `placeHolder` (the origin when empty) with no
  // rotation, under `parent` (the template's scene root when empty), keeping that position.
  // Throws std::invalid_argument when the template is empty or is not a template.
  Sticker(RodirozSceneHandler& sceneHandler, const Ref<GameObject>& parent,
          const Ref<GameObject>& cardTemplate, std::shared_ptr<StickerData> data,
          const Ref<GameObject>& placeHolder);

  Ref<GameObject> stickerGO;      // the card
  Ref<GameObject> stickerBackGO;  // its first child, the back face
  MaterialPtr stickerMaterial;    // the front renderer's own material; receives the picture
  MaterialPtr stickerBackMaterial;
  Ref<StickerMonoBehaviour> stickerMB;
  std::shared_ptr<StickerData> stickerData;
  Ref<RodirozSceneHandler> mSceneHandler;
  TexturePtr templateLook;  // the front's picture as copied, so a dressed card is not undressed

  static constexpr float kCardWidth = 0.1f;
  static constexpr float kCardThickness = 0.001f;  // the collider's height
  static constexpr float kGlideSeconds = 0.3f;

  // Fetches the picture through the controller's image cache and dresses the card when it
  // arrives; nothing for an empty address. May run again; each run dresses the card again.
  void Preload();
  // Physics off, glide to the placeholder.
  void MoveToPlaceHolder(GameObject& placeholder);
  // Physics on, then the behaviour's launch with the same values.
  void Launch(float power, float precision, Vec3 direction);
  // Destroys the card object with its back face and components.
  void Deinit();

  // The card mesh: a width x height rectangle in the local X-Z plane facing +Y, centred on the
  // origin, white vertex colours. Both faces share it.
  static MeshPtr CreatePlaneMesh(float width, float height);

  // Puts `image` on the front material and reshapes both faces and the box collider to the
  // picture's proportions (0.1 wide). A missing image changes nothing; a card already destroyed
  // only gets the material. Safe to call after the Sticker itself is gone, which is why it takes
  // the parts rather than the Sticker.
  static void Dress(const TexturePtr& image, const MaterialPtr& frontMaterial,
                    const Ref<GameObject>& card, const Ref<GameObject>& back);

  // Builds the scene's card template: a front renderer with its own material and the plane mesh,
  // a first child "Back" (turned to face -Y) with its own renderer and material, mesh filters on
  // both, a kinematic Rigidbody without gravity, a BoxCollider (both disabled until the card
  // comes to the launch place) and a StickerMonoBehaviour. Usable as it is,
  // `cardPrefab.MakeTemplate(&Sticker::BuildTemplate)`; to change physics settings, wrap it and
  // adjust the Rigidbody after this call, since copies rerun the builder.
  static void BuildTemplate(GameObject& card);
  // The same on `mesh`, a square plane kCardWidth wide, which the scene's builder makes once and
  // gives every copy: nothing changes it (a picture brings its card a mesh of its own), and an
  // album of copies then costs no mesh each.
  static void BuildTemplateOnMesh(GameObject& card, const MeshPtr& mesh);
  static constexpr float kCardMass = 0.005f;  // kilograms
};

}  // namespace sp
