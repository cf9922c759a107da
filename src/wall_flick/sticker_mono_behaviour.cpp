#include "wall_flick/sticker_mono_behaviour.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/json_codec.h"
#include "engine/base/smooth_damp.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "wall_flick/rodiroz_scene_handler.h"

namespace sp {

namespace {

float Finite(float v, float otherwise) {
  return std::isfinite(v) ? v : otherwise;
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

Rigidbody* StickerMonoBehaviour::Body() {
  // Builders may add the body after this component, so it is looked up again while missing.
  if (!rigidBody) rigidBody = gameObject().GetComponent<Rigidbody>();
  return rigidBody.get();
}

void StickerMonoBehaviour::Awake() {
  rigidBody = gameObject().GetComponent<Rigidbody>();
}

void StickerMonoBehaviour::EnablePysics(bool enable) {
  Rigidbody* body = Body();
  if (!body) return;
  body->isKinematic = !enable;
  body->useGravity = enable;
  // Only a card in the air sweeps its motion against the wall; Launch turns that on.
  if (!enable) body->collisionDetection = CollisionDetection::Discrete;
  if (enable) SetInWorld(true);
}

// A waiting card costs the physics world nothing: a whole album would otherwise be a pile of
// bodies in one place, every pair of them overlapping.
void StickerMonoBehaviour::SetInWorld(bool inWorld) {
  // The body first, so that the collider joins a body that is already of its kind.
  if (Rigidbody* body = Body()) body->SetEnabled(inWorld);
  if (auto* collider = gameObject().GetComponent<BoxCollider>()) collider->SetEnabled(inWorld);
}

void StickerMonoBehaviour::MoveToPlaceHolder(GameObject& placeholder, float _smoothTime) {
  EnablePysics(false);
  RodirozSceneHandler* handler = mSceneHandler.get();
  SetInWorld(handler && handler->GetLaunchPlaceHolder() == &placeholder);
  target = &placeholder;
  smoothTime = _smoothTime;
  animate = true;
  arrived_ = false;
}

void StickerMonoBehaviour::Launch(float power, float precision, Vec3 direction) {
  mPowerFactor = power;
  mPrecisionFactor = precision;
  EnablePysics(true);
  if (Rigidbody* body = Body()) body->collisionDetection = CollisionDetection::Continuous;
  animate = false;
  Log("Launch Sticker");
  // A value that is not a number would make every later force throw.
  power = Finite(power, 0);
  if (!Finite(direction)) direction = Vec3(0);
  mLaunchForce = direction * 0.04f + direction * 0.025f * power;
}

void StickerMonoBehaviour::SetSceneHandler(RodirozSceneHandler& sceneHandler) {
  mSceneHandler = &sceneHandler;
}

int StickerMonoBehaviour::ScoreFor(const Vec3& goal, const Vec3& launch, const Vec3& card) {
  const Vec2 g(goal.x, goal.z);
  const float dMax = glm::distance(g, Vec2(launch.x, launch.z));
  const float d = glm::distance(g, Vec2(card.x, card.z));
  float share;  // of the way from the goal out to dMax, 0 to 1
  if (!std::isfinite(d) || !std::isfinite(dMax)) {
    share = 1;
  } else if (dMax > 0) {
    share = std::min(d, dMax) / dMax;
  } else {
    share = d > 0 ? 1.0f : 0.0f;
  }
  const int raw = static_cast<int>((1 - share) * 100);
  return std::clamp(raw + 20, 0, 100);
}

void StickerMonoBehaviour::Update() {
  RodirozSceneHandler* handler = mSceneHandler.get();
  if (!handler) return;
  if (animate && target) {
    const float dt = gameObject().engine().deltaTime();
    const Vec3 from = transform().position();
    const Vec3 to = target->transform.position();
    const Vec3 at = SmoothDamp(from, to, velocity, smoothTime, dt);
    transform().SetPosition(at);
    // The float spring comes to rest an ulp or two off its target, or wavers there with the
    // frame lengths: a hundredth of a pixel from it, and slower than that a second, it is home.
    arrived_ = glm::length(at - to) < kHome && glm::length(velocity) < kHome;
  }
  Rigidbody* body = Body();
  if (mTouchedPlane && !mScored && body && glm::length(body->velocity()) < kRestSpeed) {
    mScored = true;
    GameObject* goal = handler->CardGoal.get();
    GameObject* launch = handler->GetLaunchPlaceHolder();
    if (!goal || !launch) {
      LogError("StickerMonoBehaviour: No CardGoal or launch placeholder to score against");
      return;
    }
    const int score =
        ScoreFor(goal->transform.position(), launch->transform.position(), transform().position());
    Log("Scored: " + std::to_string(score));
    if (handler->onCardLanded) handler->onCardLanded(score, transform().position());
    handler->CardTouchedFloor(score);
  }
}

double StickerMonoBehaviour::NextFrameIn() const {
  if (!mSceneHandler) return kNoFrame;
  if (animate && target && !arrived_) return 0;
  if (mTouchedPlane && !mScored) return 0;
  const Rigidbody* body = rigidBody.get();
  return body && !body->isKinematic ? 0 : kNoFrame;
}

void StickerMonoBehaviour::FixedUpdate() {
  RodirozSceneHandler* handler = mSceneHandler.get();
  Rigidbody* body = Body();
  if (!handler || !body || body->isKinematic) return;

  if (!mTouchedPlane && glm::length(mLaunchForce) > kMinThrust) {
    body->AddForce(mLaunchForce);
    if (noiseDirectionX == 0) noiseDirectionX = handler->getRandomNumber() > 0.5f ? 1.0f : -1.0f;
    if (noiseDirectionZ == 0) noiseDirectionZ = handler->getRandomNumber() > 0.5f ? 1.0f : -1.0f;
    const float a = std::pow(1 - Finite(mPrecisionFactor, 0), 4.0f);
    const float r1 = handler->getRandomNumber();
    const float r2 = handler->getRandomNumber();
    const float r3 = handler->getRandomNumber();
    body->AddRelativeTorque(Vec3(a * (r1 / 1000) * noiseDirectionX, a * (r2 / 1000) + 0.00001f,
                                 a * (r3 / 1000) * noiseDirectionZ),
                            ForceMode::Impulse);
    mLaunchForce *= kThrustDecay;
  } else {
    mLaunchForce = Vec3(0);
  }

  // Air pushes along the face normal against the part of the motion that crosses the face.
  const Vec3 up = transform().rotation() * Vec3(0, 1, 0);
  const Vec3 v = body->velocity();
  const float speed = glm::length(v);
  const Vec3 dir = speed > 0.00001f ? v / speed : Vec3(0);
  body->drag = (1 - Finite(mPrecisionFactor, 0)) * 5;
  const float speedAfter = glm::length(body->velocity());
  const Vec3 air = up * (speedAfter * 0.01f) * -glm::dot(up, dir);
  if (Finite(air)) body->AddForce(air);
}

void StickerMonoBehaviour::OnCollisionEnter(GameObject& other) {
  if (other.name != kFloorName) return;
  mTouchedPlane = true;
  // Landed: from here on it slides and settles, too slow to pass through anything.
  if (Rigidbody* body = Body()) body->collisionDetection = CollisionDetection::Discrete;
}

void StickerMonoBehaviour::DumpState(boost::json::object& out) const {
  out["mTouchedPlane"] = mTouchedPlane;
  out["mScored"] = mScored;
  out["animate"] = animate;
  out["mPowerFactor"] = JsonFloat(mPowerFactor);
  out["mPrecisionFactor"] = JsonFloat(mPrecisionFactor);
  out["thrust"] = JsonFloat(glm::length(mLaunchForce));
}

}  // namespace sp
