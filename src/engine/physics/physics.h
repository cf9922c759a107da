#pragma once
// Rigid bodies on Bullet.
//
// Units: metres, kilograms, seconds; forces in newtons, torques in newton-metres, velocities in
// metres (radians) per second. Gravity is (0, -9.81, 0). The world advances exactly one step of
// the engine's fixedDeltaTime per fixed step, after the components' FixedUpdate, so forces added
// in FixedUpdate act on that step.
//
// An object takes part when it has an enabled BoxCollider or Rigidbody: colliders without a
// Rigidbody make a static body, a Rigidbody makes it dynamic (or kinematic). Boxes are scaled by
// the object's world scale; the centre of mass is the object's origin. A dynamic body writes its
// pose into the Transform after each step; moving the Transform of any body from outside (a
// static one, a kinematic one, or a dynamic one between steps) places the body there before the
// next step, without velocity. Rigidbody and BoxCollider fields are read at every step and on
// every call of a Rigidbody operation; the Transforms of the body's object and its parents are
// turned into a world pose again only when one of them was written from outside physics since,
// so a body nothing moved costs no matrix work.
//
// Contact start: each pair of objects that begins to touch in a step calls OnCollisionEnter on
// every component of both objects (enabled or not), once per start of contact. Kinematic and
// static bodies do not touch each other.
#include <boost/json/object.hpp>
#include <cstdint>
#include <memory>

#include "engine/base/math.h"
#include "engine/core/object.h"

namespace sp {

class Engine;
class Rigidbody;

// How a dynamic body meets what is in its way. Continuous sweeps a single box along its motion
// within each step, so that a thin fast box does not pass through a wall; it costs a sweep for
// every body that moves more than its smallest half side in a step.
enum class CollisionDetection { Discrete, Continuous };

// How AddForce and AddTorque read their vector.
enum class ForceMode {
  Force,           // continuous, applied over the next step (N, N·m)
  Acceleration,    // continuous, ignoring mass (m/s², rad/s²)
  Impulse,         // at once, at the next step (N·s, N·m·s)
  VelocityChange,  // at once, ignoring mass (m/s, rad/s)
};

// The physics world: an engine service.
class Physics {
 public:
  explicit Physics(Engine& engine);
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  Vec3 gravity() const;
  void SetGravity(const Vec3& gravity);

  // Advances the world by `dt` seconds; the engine's fixed step calls it with fixedDeltaTime.
  void Step(float dt);
  uint64_t stepCount() const;
  // Bodies in the world, static ones included.
  int bodyCount() const;

  // Called by the physics components when they start or stop taking part.
  void Refresh(GameObject& object);

  struct Body;
  Body* Find(const GameObject& object) const;

 private:
  friend class Rigidbody;
  // The Rigidbody's body, brought up to date with its fields; null while it has none.
  Body* Prepare(const Rigidbody& rb);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class BoxCollider : public Component {
 public:
  SP_COMPONENT(BoxCollider)
  Vec3 size{1, 1, 1};    // local units, before the object's scale
  Vec3 center{0, 0, 0};  // local offset of the box
  // Friction and bounce of the surface, averaged over the two bodies of a contact; one pair of
  // values per body (its first collider's).
  float friction = 0.6f;
  float bounciness = 0;

  void OnEnable() override;
  void OnDisable() override;
  void DumpState(boost::json::object& out) const override;

 private:
  friend class Physics;
  bool inWorld_ = false;
};

class Rigidbody : public Component {
 public:
  SP_COMPONENT(Rigidbody)
  float mass = 1;
  // Each step velocity *= max(0, 1 - drag · dt), after forces and gravity are applied.
  float drag = 0;
  float angularDrag = 0.05f;
  float maxAngularVelocity = 7;  // rad/s
  bool useGravity = true;
  bool isKinematic = false;
  CollisionDetection collisionDetection = CollisionDetection::Continuous;

  Vec3 velocity() const;  // zero while kinematic
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // world axes
  void SetAngularVelocity(const Vec3& w);

  // World axes. Throw std::invalid_argument for a vector that is not finite. Ignored while the
  // body is kinematic.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // The same about the body's own axes, turned to world axes at the call.
  void AddRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

  // A kinematic body travels to the target during the next step, pushing what is in its way; a
  // dynamic one is placed there before the next step.
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

  bool IsSleeping() const;
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;
  void DumpState(boost::json::object& out) const override;

 private:
  friend class Physics;
  bool inWorld_ = false;
  // State kept while the object has no body, and what waits for the next step.
  Vec3 velocity_{0}, angularVelocity_{0};
  Vec3 force_{0}, acceleration_{0}, impulse_{0}, velocityChange_{0};
  Vec3 torque_{0}, angularAcceleration_{0}, angularImpulse_{0}, angularVelocityChange_{0};
  bool hasMovePosition_ = false, hasMoveRotation_ = false;
  Vec3 movePosition_{0};
  Quat moveRotation_{1, 0, 0, 0};
  Physics& physics() const;
  Quat BodyRotation() const;
};

}  // namespace sp
