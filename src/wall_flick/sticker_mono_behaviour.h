#pragma once
// The behaviour of one card object: the glide to its carousel place, the flight after a flick
// (decaying thrust, random spin, air effect), and the score once it rests on the floor.
//
// Units are the physics service's metres and seconds; a card is 0.1 wide.
#include <boost/json/object.hpp>

#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/physics/physics.h"

namespace sp {

class RodirozSceneHandler;

class StickerMonoBehaviour : public Component {
 public:
  SP_COMPONENT(StickerMonoBehaviour)

  Ref<Rigidbody> rigidBody;  // the card's own body, taken when the component wakes
  Vec3 mLaunchForce{0, 0, 0};
  bool mTouchedPlane = false;  // first contact with the object named "Floor"
  bool mScored = false;
  Ref<GameObject> target;  // the placeholder the card glides to
  float smoothTime = 1;
  Vec3 velocity{0, 0, 0};  // the glide's smoothing state
  bool animate = false;
  float mPowerFactor = 1;
  float mPrecisionFactor = 1;
  float noiseDirectionX = 0;  // +1 or -1 from the first thrust step on
  float noiseDirectionZ = 0;
  Ref<RodirozSceneHandler> mSceneHandler;

  static constexpr const char* kFloorName = "Floor";
  static constexpr float kRestSpeed = 0.01f;  // below it a landed card counts as at rest
  static constexpr float kThrustDecay = 0.98f;
  static constexpr float kMinThrust = 0.01f;
  static constexpr float kHome = 1e-5f;  // metres: a glide this close to its place is over

  // Kinematic without gravity when false, simulated with gravity (and in the world) when true.
  void EnablePysics(bool enable);
  // Whether the card's Rigidbody and BoxCollider take part in the physics world. A card is a body
  // only in the launch place, in flight and landed; the others wait outside the world.
  void SetInWorld(bool inWorld);
  void MoveToPlaceHolder(GameObject& placeholder, float _smoothTime);
  void Launch(float power, float precision, Vec3 direction);
  void SetSceneHandler(RodirozSceneHandler& sceneHandler);

  // The score of a card resting at `card`, by X-Z distance to `goal` measured against the
  // launch point's distance to it: 20 at or beyond that distance, 100 within a fifth of it.
  // A goal on the launch point leaves no scale: only a card exactly on it gets 100.
  static int ScoreFor(const Vec3& goal, const Vec3& launch, const Vec3& card);

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  // Frames while it glides, flies or has landed unscored; a card resting in its place needs none.
  double NextFrameIn() const override;
  void OnCollisionEnter(GameObject& other) override;
  void DumpState(boost::json::object& out) const override;

 private:
  Rigidbody* Body();
  bool arrived_ = false;  // the glide stands on its target and can move it no more
};

}  // namespace sp
