/*
 * Makes a card from the scene's template, moves it between placeholders, throws it and dresses it
 * with a downloaded picture. The constructor copies the template and gathers the parts that the
 * other methods work on; motion is handed to the StickerMonoBehaviour, which turns it into forces
 * and glides frame by frame. Preload starts a download on the controller, and its result reaches
 * Dress later, possibly after the Sticker is gone. The template builders at the end decide what
 * the constructor will find: the front renderer, the back as first child, and the behaviour.
 */
#include "wall_flick/sticker.h"

#include <stdexcept>
#include <utility>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "wall_flick/rodiroz_scene_handler.h"
#include "wall_flick/sticker_mono_behaviour.h"

namespace sp {

namespace {

MaterialPtr RendererMaterial(const GameObject& object) {
  auto* renderer = object.GetComponent<MeshRenderer>();
  return renderer ? renderer->material : nullptr;
}

// An empty reference is accepted because the card may be gone by the time its picture arrives.
void SetMesh(const Ref<GameObject>& object, const MeshPtr& mesh) {
  if (!object) return;
  if (auto* filter = object->GetComponent<MeshFilter>()) filter->mesh = mesh;
}

}  // namespace

Sticker::Sticker(RodirozSceneHandler& sceneHandler, const Ref<GameObject>& parent,
                 const Ref<GameObject>& cardTemplate, std::shared_ptr<StickerData> data,
                 const Ref<GameObject>& placeHolder)
    : stickerData(std::move(data)), mSceneHandler(&sceneHandler) {
  // Tested first, since the lines below reach the engine through the template itself.
  if (!cardTemplate || !cardTemplate->isTemplate())
    throw std::invalid_argument("Sticker: no card template");
  const Vec3 spawn = placeHolder ? placeHolder->transform.position() : Vec3(0);
  GameObject& card = cardTemplate->engine().Instantiate(*cardTemplate, parent.get());
  card.transform.SetPosition(spawn);
  card.transform.SetRotation(Quat(1, 0, 0, 0));
  // The scene keeps its template switched off; the copies take part.
  card.SetActive(true);
  stickerGO = &card;

  stickerMB = card.GetComponent<StickerMonoBehaviour>();
  if (stickerMB) stickerMB->SetSceneHandler(sceneHandler);
  stickerMaterial = RendererMaterial(card);
  // Recorded before Preload can put the loading picture on, so that a later run can tell an
  // undressed card from a dressed one.
  if (stickerMaterial) templateLook = stickerMaterial->mainTexture;
  if (!card.children().empty()) {
    stickerBackGO = card.children().front().get();
    stickerBackMaterial = RendererMaterial(*stickerBackGO);
  }
}

void Sticker::Preload() {
  if (!stickerData || !stickerData->stickerURL || stickerData->stickerURL->empty()) return;
  RodirozSceneHandler* handler = mSceneHandler.get();
  if (!handler) return;
  if (stickerMaterial && handler->stickerTextureLoading &&
      stickerMaterial->mainTexture == templateLook)
    stickerMaterial->mainTexture = handler->stickerTextureLoading;
  // The routine may outlive this object (the controller drops its cards at the next set-up), so
  // the callback holds the parts it dresses, not the Sticker.
  handler->StartRoutine(handler->DownloadImage(
      *stickerData->stickerURL, stickerData->stickerName.value_or(""), nullptr,
      [material = stickerMaterial, card = stickerGO, back = stickerBackGO](TexturePtr image) {
        Dress(image, material, card, back);
      }));
}

void Sticker::Dress(const TexturePtr& image, const MaterialPtr& frontMaterial,
                    const Ref<GameObject>& card, const Ref<GameObject>& back) {
  if (!image) return;
  if (frontMaterial) frontMaterial->mainTexture = image;
  // A 200 x 100 picture has aspect 2 and gives a card 0.1 wide and 0.05 deep; a 100 x 200 one
  // gives depth 0.2.
  const float aspect = static_cast<float>(image->width()) / static_cast<float>(image->height());
  const float depth = kCardWidth / aspect;
  // A new mesh, not a change to the current one, which other copies of the template may share.
  MeshPtr mesh = CreatePlaneMesh(kCardWidth, depth);
  SetMesh(card, mesh);
  SetMesh(back, mesh);
  if (!card) return;
  if (auto* collider = card->GetComponent<BoxCollider>())
    collider->size = Vec3(kCardWidth, kCardThickness, depth);
}

void Sticker::MoveToPlaceHolder(GameObject& placeholder) {
  if (!stickerMB) return;
  stickerMB->EnablePysics(false);
  stickerMB->MoveToPlaceHolder(placeholder, kGlideSeconds);
}

void Sticker::Launch(float power, float precision, Vec3 direction) {
  if (!stickerMB) return;
  // The behaviour's FixedUpdate skips a kinematic body, so the thrust set by the launch acts only
  // once physics is on.
  stickerMB->EnablePysics(true);
  stickerMB->Launch(power, precision, direction);
}

void Sticker::Deinit() {
  if (GameObject* card = stickerGO.get()) card->engine().Destroy(*card);
}

MeshPtr Sticker::CreatePlaneMesh(float width, float height) {
  const float a = width / 2;
  const float b = height / 2;
  auto mesh = std::make_shared<Mesh>("StickerCard");
  mesh->SetVertices({{a, 0, b}, {a, 0, -b}, {-a, 0, b}, {-a, 0, -b}});
  // U grows with x and v with z, so the corner at +x, +z takes (1, 1).
  mesh->SetUV({{1, 1}, {1, 0}, {0, 1}, {0, 0}});
  // Both triangles share the edge 1-2 and wind so that their cross products point to +Y, in line
  // with the normals.
  mesh->SetTriangles({0, 1, 2, 2, 1, 3});
  mesh->SetNormals(std::vector<Vec3>(4, Vec3(0, 1, 0)));
  mesh->SetColors(std::vector<Color>(4, Color{1, 1, 1, 1}));
  return mesh;
}

void Sticker::BuildTemplate(GameObject& card) {
  BuildTemplateOnMesh(card, CreatePlaneMesh(kCardWidth, kCardWidth));
}

void Sticker::BuildTemplateOnMesh(GameObject& card, const MeshPtr& mesh) {
  card.AddComponent<MeshFilter>().mesh = mesh;
  // Made on each run of the builder, unlike the mesh passed in: Dress writes the picture into this
  // material, and a shared one would change every card.
  auto front = std::make_shared<Material>();
  front->name = "StickerFront";
  card.AddComponent<MeshRenderer>().material = front;

  // The back face sits a hair under the front and is turned over, so that the card shows its
  // reverse from below.
  GameObject& back = card.AddChild("Back");
  // Half of 0.001 puts the back 0.0005 below the front.
  back.transform.localPosition = Vec3(0, -kCardThickness / 2, 0);
  back.transform.localRotation = AngleAxisDegrees(180, Vec3(0, 0, 1));
  back.AddComponent<MeshFilter>().mesh = mesh;
  auto backMaterial = std::make_shared<Material>();
  backMaterial->name = "StickerBack";
  backMaterial->color = Color{0.12f, 0.29f, 0.62f, 1};
  back.AddComponent<MeshRenderer>().material = backMaterial;

  // Waiting cards are held in place; moves and launches switch the body over.
  auto& body = card.AddComponent<Rigidbody>();
  body.mass = kCardMass;
  body.isKinematic = true;
  body.useGravity = false;
  body.collisionDetection = CollisionDetection::Discrete;
  auto& collider = card.AddComponent<BoxCollider>();
  // Square like the starting mesh; Dress replaces the depth along with the mesh.
  collider.size = Vec3(kCardWidth, kCardThickness, kCardWidth);
  collider.friction = 0.6f;
  body.SetEnabled(false);
  collider.SetEnabled(false);

  // After the Rigidbody, which the behaviour takes when it is created.
  card.AddComponent<StickerMonoBehaviour>();
}

}  // namespace sp
