/*
 * Runs rigid body physics on Bullet and keeps it in step with the scene's Transforms. Components
 * entering or leaving the world call Refresh, which keeps one Body for each object that has an
 * active Rigidbody or collider. Each fixed step syncs bodies from their components, turns gathered
 * forces into velocities, lets Bullet simulate, writes poses back and then reports new contacts.
 * The order matters, because the pose remembered at write-back is how the next sync tells outside
 * moves from its own. Rigidbody getters and setters go through Prepare, which syncs the body
 * first, so they act on current settings.
 */
#include "engine/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"

namespace sp {
namespace {

// Thinner boxes than this (0.05 mm half side) are thickened: Bullet needs a solid inside.
constexpr float kMinHalfExtent = 0.00005f;
// Upper limit of the collision margin; MakeBox goes lower for small boxes.
constexpr float kMaxMargin = 0.01f;
// Bullet keeps manifold points a few millimetres apart; only closer ones count as touching.
constexpr float kTouchDistance = 0.001f;
// Below these speeds for two seconds a body falls asleep (and its velocity reads zero).
constexpr float kLinearSleepSpeed = 0.02f;
constexpr float kAngularSleepSpeed = 0.05f;
// Contacts slower than this do not bounce.
constexpr float kBounceThreshold = 2.0f;

btVector3 ToBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
Vec3 ToVec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
// Quat takes w first while Bullet takes it last, so the components must not be passed straight
// through.
Quat ToQuat(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const Quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Falls back to no rotation for input that has no direction. The negated comparison also catches a
// NaN length, and the Finite test catches infinite components, whose length would pass.
Quat Normalised(const Quat& q) {
  float len = glm::length(q);
  if (!(len > 1e-12f) || !Finite(q)) return Quat(1, 0, 0, 0);
  return q / len;
}

// The lengths of the matrix's three axis columns, so rotation does not affect the result and no
// component is negative.
Vec3 WorldScale(const Transform& t) {
  Mat4 m = t.localToWorld();
  return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

// NaN is handled first because clamp would let it through. The lower bound keeps a dynamic body's
// mass above 0, which Bullet takes to mean immovable and which Integrate could not divide by.
float SafeMass(float mass) {
  if (std::isnan(mass)) return 1;
  return std::clamp(mass, 1e-7f, 1e9f);
}

// The share of velocity left after one step: drag 2 at 0.02 s leaves 0.96. Drag 60 would give
// -0.2, so the floor of 0 stops the body instead of reversing it.
float DragFactor(float drag, float dt) {
  if (!(drag > 0)) return 1;  // NaN too
  return std::max(0.0f, 1 - drag * dt);
}

// Called before anything is stored, so a rejected vector leaves the Rigidbody as it was.
void Require(const Vec3& v, const char* what) {
  if (!Finite(v))
    throw std::invalid_argument(std::string("Rigidbody.") + what + ": not a finite vector");
}

// The original engine averages the two surfaces' values.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) / 2;
}
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) / 2;
}

boost::json::array ToJson(const Vec3& v) {
  return boost::json::array{JsonFloat(v.x), JsonFloat(v.y), JsonFloat(v.z)};
}

// Worked out by Sync: no active Rigidbody means Static, isKinematic means Kinematic, otherwise
// Dynamic.
enum class Kind { Static, Kinematic, Dynamic };

}  // namespace

// One object's share of the simulation: the Bullet body with its shape, and what was last sent to
// or read from it, so that Sync can tell what changed.
struct Physics::Body {
  // Counted up from 1; two of them packed together name a touching pair.
  uint32_t id = 0;
  // May outlive its object, so check `alive` before following it. Remove uses it just as a lookup
  // key.
  GameObject* object = nullptr;
  Ref<GameObject> alive;
  Ref<Rigidbody> rigidbody;  // the object's taking part, or empty
  std::vector<Ref<BoxCollider>> colliders;

  // Declared before the body: destroyed after it.
  std::unique_ptr<btCollisionShape> shape;
  // The compound holds plain pointers to these and does not own them, so they must stay as long as
  // it is in use.
  std::vector<std::unique_ptr<btBoxShape>> boxes;  // children of a compound shape
  // The sizes and offsets the current shape was built from; a different key means a rebuild.
  std::vector<float> shapeKey;
  std::unique_ptr<btRigidBody> body;

  Kind kind = Kind::Static;
  float mass = 0;
  bool inWorld = false;
  bool placed = false;
  bool moved = false;  // a kinematic move this step
  // The pose last placed or written back. A Transform that reads differently was moved from
  // outside.
  Vec3 lastPosition{0};
  Quat lastRotation{1, 0, 0, 0};
  // The local poses of the object and its parents when the world pose was last worked out.
  struct Seen {
    const GameObject* object;
    Vec3 position, scale;
    Quat rotation;
  };
  // Ordered from the object up to its root, the order in which Unmoved walks.
  std::vector<Seen> seen;
  Vec3 worldScale{1};
};

struct Physics::Impl {
  explicit Impl(Engine& e) : engine(e) {
    world.setGravity(btVector3(0, 0, 0));  // gravity is applied with the forces, per body
    world.getSolverInfo().m_restitutionVelocityThreshold = kBounceThreshold;
  }
  // The bodies are declared after the world and so are destroyed before it. Taking them out here
  // keeps the world from holding pointers to freed bodies.
  ~Impl() {
    for (auto& b : bodies)
      if (b->inWorld) world.removeRigidBody(b->body.get());
  }

  Engine& engine;
  // The world is built from the members above it and must stay below them, so that it is created
  // last and destroyed first.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  Vec3 gravity{0, -9.81f, 0};
  uint32_t nextId = 1;
  uint64_t steps = 0;
  std::vector<std::unique_ptr<Body>> bodies;  // in creation order, which keeps runs repeatable
  std::unordered_map<const GameObject*, Body*> byObject;
  // Pairs in touch after the last step, the higher id in the upper 32 bits. Contacts compares
  // against it to find new touches.
  std::unordered_set<uint64_t> touching;
  // Filled anew by each Sync; its content does not last beyond that call.
  std::vector<float> scratchKey;

  void Remove(Body* b);
  void WakeTouching(const btCollisionObject* body);
  void Sync(Body& b);
  bool Unmoved(const Body& b) const;
  void Remember(Body& b);
  void BuildShape(Body& b, const std::vector<float>& key);
  void Place(Body& b, const Vec3& p, const Quat& r);
  void Integrate(Body& b, float dt);
  void WriteBack(Body& b);
  void Contacts();
};

namespace {

// Per collider: half extents then offset, in world scale. Fills `key` in place: this runs for
// every body at every step, and a reused buffer keeps that free of allocation.
void ShapeKey(const std::vector<Ref<BoxCollider>>& colliders, const Vec3& scale,
              std::vector<float>& key) {
  key.clear();
  for (auto& ref : colliders) {
    BoxCollider* c = ref.get();
    if (!c) continue;
    // Size (2, 1, 1) at scale (1, 3, 1) gives half extents (1, 1.5, 0.5). The absolute value lets
    // a negative size still make a solid box.
    Vec3 half = glm::abs(c->size * scale) * 0.5f;
    for (int i = 0; i < 3; ++i)
      key.push_back(std::isfinite(half[i]) ? std::max(half[i], kMinHalfExtent) : kMinHalfExtent);
    Vec3 offset = c->center * scale;
    for (int i = 0; i < 3; ++i) key.push_back(std::isfinite(offset[i]) ? offset[i] : 0.0f);
  }
}

std::unique_ptr<btBoxShape> MakeBox(const float* half) {
  auto box = std::make_unique<btBoxShape>(btVector3(half[0], half[1], half[2]));
  float smallest = std::min({half[0], half[1], half[2]});
  // A margin as large as a thin box would leave no core. A smallest half extent of 0.5 gets the
  // full 0.01, while one of 0.004 gets 0.002.
  box->setMargin(std::min(kMaxMargin, smallest * 0.5f));
  return box;
}

}  // namespace

// Picks the simplest shape that fits: empty without colliders, a plain box for one centred
// collider, otherwise a compound. The body must be out of the world when its shape is swapped,
// which Sync sees to.
void Physics::Impl::BuildShape(Body& b, const std::vector<float>& key) {
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btBoxShape>> boxes;
  size_t count = key.size() / 6;
  if (count == 0) {
    shape = std::make_unique<btEmptyShape>();
  } else if (count == 1 && key[3] == 0 && key[4] == 0 && key[5] == 0) {
    shape = MakeBox(key.data());
  } else {
    // A Bullet box is centred on its own origin, so even a single box with an offset needs a
    // compound to carry that offset.
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
      boxes.push_back(MakeBox(&key[i * 6]));
      btTransform local;
      local.setIdentity();
      local.setOrigin(btVector3(key[i * 6 + 3], key[i * 6 + 4], key[i * 6 + 5]));
      compound->addChildShape(local, boxes.back().get());
    }
    shape = std::move(compound);
  }
  if (!b.body) {
    // Mass 0 is a placeholder until Sync sets the real one. There is no motion state, so poses are
    // written to and read from the body directly.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape.get());
    b.body = std::make_unique<btRigidBody>(info);
    // Contacts finds its way back from a Bullet body through this pointer, so a Body must not
    // change its address; the list holds them by unique_ptr for that.
    b.body->setUserPointer(&b);
  } else {
    b.body->setCollisionShape(shape.get());
  }
  b.shape = std::move(shape);  // the old shape goes only now, after the body let go of it
  b.boxes = std::move(boxes);
  b.shapeKey = key;
}

// Bullet leaves a sleeping body asleep when what it rests on moves or goes.
void Physics::Impl::WakeTouching(const btCollisionObject* body) {
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    // Bullet also keeps manifolds for pairs that are merely near each other; those have no contact
    // points.
    if (m->getNumContacts() == 0) continue;
    if (m->getBody0() == body) const_cast<btCollisionObject*>(m->getBody1())->activate(true);
    if (m->getBody1() == body) const_cast<btCollisionObject*>(m->getBody0())->activate(true);
  }
}

// Puts a body at a pose as a jump, not as motion. A bad position becomes the origin and a bad
// rotation becomes none.
void Physics::Impl::Place(Body& b, const Vec3& p, const Quat& r) {
  if (b.inWorld && b.kind != Kind::Dynamic) WakeTouching(b.body.get());
  btTransform t(ToBt(Normalised(r)), ToBt(Finite(p) ? p : Vec3(0)));
  b.body->setWorldTransform(t);
  // Bullet derives a kinematic body's velocity from the gap between this pose and the world pose.
  // Setting both keeps a jump from turning into a huge velocity.
  b.body->setInterpolationWorldTransform(t);
  if (b.kind == Kind::Dynamic) b.body->activate(true);
  // The pose as given is kept, not the cleaned one, because Sync compares it with what the
  // Transform returns.
  b.lastPosition = p;
  b.lastRotation = r;
  b.placed = true;
}

// Whether no Transform from the object up to its root was written since Remember: comparing the
// local fields is far cheaper than the matrices of the world pose.
bool Physics::Impl::Unmoved(const Body& b) const {
  std::size_t i = 0;
  for (const GameObject* o = b.object; o; o = o->parent(), ++i) {
    // The chain of parents has grown since it was recorded. A shorter chain is caught by the final
    // count, and a changed parent by the object comparison.
    if (i == b.seen.size()) return false;
    const Body::Seen& s = b.seen[i];
    const Transform& t = o->transform;
    if (s.object != o || s.position != t.localPosition || s.rotation != t.localRotation ||
        s.scale != t.localScale)
      return false;
  }
  return i == b.seen.size();
}

void Physics::Impl::Remember(Body& b) {
  b.seen.clear();
  for (const GameObject* o = b.object; o; o = o->parent())
    b.seen.push_back(
        {o, o->transform.localPosition, o->transform.localScale, o->transform.localRotation});
}

// Brings the Bullet body in line with the components and the Transform. It runs at every step and
// before each Rigidbody query, so the costly parts are done just when something changed.
void Physics::Impl::Sync(Body& b) {
  if (!b.alive) return;
  Rigidbody* rb = b.rigidbody.get();
  Kind kind = !rb ? Kind::Static : rb->isKinematic ? Kind::Kinematic : Kind::Dynamic;
  Transform& tf = b.object->transform;
  const bool unmoved = b.placed && Unmoved(b);
  if (!unmoved) b.worldScale = WorldScale(tf);
  std::vector<float>& key = scratchKey;
  ShapeKey(b.colliders, b.worldScale, key);
  bool newShape = !b.body || key != b.shapeKey;
  // Bullet sorts a body into its static or moving collision group when it is added, so a change of
  // kind needs removal and a new add, not just new flags.
  bool reAdd = newShape || kind != b.kind || !b.inWorld;
  float mass = kind == Kind::Dynamic ? SafeMass(rb->mass) : 0;

  if (reAdd && b.inWorld) {
    // Must come before the removal, which discards the contacts this search relies on.
    WakeTouching(b.body.get());
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  // Read before BuildShape, which creates the body. The old kind below is likewise saved before it
  // is overwritten.
  bool fresh = !b.body;
  if (newShape) BuildShape(b, key);
  btRigidBody& body = *b.body;
  Kind was = b.kind;
  b.kind = kind;

  if (reAdd || mass != b.mass) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
      // An empty shape has no inertia to offer. A unit cube has mass * (1 + 1) / 12 on each axis,
      // so mass 3 gives 0.5 and torques still turn the body.
      if (b.colliders.empty())
        inertia = btVector3(mass, mass, mass) / 6;  // a unit cube's
      else
        b.shape->calculateLocalInertia(mass, inertia);
    }
    body.setMassProps(mass, inertia);
    // Integrate turns torques into spin with the world-space tensor, which does not follow from
    // setMassProps alone.
    body.updateInertiaTensor();
    b.mass = mass;
  }

  if (reAdd) {
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (kind == Kind::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (kind == Kind::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body.setCollisionFlags(flags);
    // Keeps Bullet from setting its own gravity on the body when it is added; Integrate applies
    // gravity along with useGravity. Damping is zero for the same reason, as drag is applied there
    // too.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
    body.setDamping(0, 0);
    body.setSleepingThresholds(kLinearSleepSpeed, kAngularSleepSpeed);
    if (kind == Kind::Kinematic) {
      // A sleeping kinematic body would not have its velocity worked out from its moves, so it is
      // kept awake.
      body.forceActivationState(DISABLE_DEACTIVATION);
    } else if (kind == Kind::Dynamic) {
      // Forced, because the plain setter refuses to leave the kinematic state that disables
      // sleeping.
      body.forceActivationState(ACTIVE_TAG);
      body.setDeactivationTime(0);
    }
    // A body that was already dynamic and is re-added for a new shape skips this and keeps the
    // velocity Bullet has for it.
    if (kind == Kind::Dynamic && (fresh || was != Kind::Dynamic)) {
      // A body that starts moving starts from what its Rigidbody holds (zero after kinematic).
      Vec3 v = was == Kind::Kinematic ? Vec3(0) : rb->velocity_;
      Vec3 w = was == Kind::Kinematic ? Vec3(0) : rb->angularVelocity_;
      body.setLinearVelocity(ToBt(v));
      body.setAngularVelocity(ToBt(w));
    } else if (kind != Kind::Dynamic) {
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
    }
    if (b.colliders.empty()) {
      world.addRigidBody(&body, 0, 0);  // collides with nothing
    } else {
      world.addRigidBody(&body);
    }
    b.inWorld = true;
  }

  // The first collider's surface values stand for the whole body. These defaults serve bodies
  // without colliders, and 0.6 also replaces a friction that is not finite.
  float friction = 0.6f, bounce = 0;
  if (!b.colliders.empty())
    if (BoxCollider* c = b.colliders.front().get()) {
      friction = std::isfinite(c->friction) ? std::max(0.0f, c->friction) : 0.6f;
      bounce = std::isfinite(c->bounciness) ? std::clamp(c->bounciness, 0.0f, 1.0f) : 0.0f;
    }
  body.setFriction(friction);
  body.setRestitution(bounce);
  // Swept motion keeps thin fast boxes out of walls; Bullet sweeps single convex shapes only.
  if (kind == Kind::Dynamic && rb->collisionDetection == CollisionDetection::Continuous &&
      key.size() == 6 && b.shape->isConvex()) {
    // Half extents of 0.5, 0.5 and 0.05 give a threshold of 0.05 and a sphere of 0.045: a step
    // longer than 0.05 is swept with a sphere that fits inside the box.
    float smallest = std::min({key[0], key[1], key[2]});
    body.setCcdMotionThreshold(smallest);
    body.setCcdSweptSphereRadius(smallest * 0.9f);
  } else {
    // A threshold of 0 turns sweeping off, which matters when a body was continuous before.
    body.setCcdMotionThreshold(0);
  }

  // Surface and sweep settings are applied above this point because they can change without the
  // object moving.
  if (unmoved) return;
  Vec3 p = tf.position();
  Quat r = tf.rotation();
  // Local values can change while the world pose stays equal, for example after a change of
  // parent. The body is then left alone and just the new chain is remembered.
  if (!b.placed || p != b.lastPosition || r != b.lastRotation) Place(b, p, r);
  Remember(b);
}

void Physics::Impl::Remove(Body* b) {
  if (b->inWorld) {
    WakeTouching(b->body.get());
    world.removeRigidBody(b->body.get());
  }
  b->inWorld = false;
  // The id may be in either half of a pair key. It is captured by value, so the test does not
  // depend on the Body.
  std::erase_if(touching, [id = b->id](uint64_t key) {
    return static_cast<uint32_t>(key) == id || static_cast<uint32_t>(key >> 32) == id;
  });
  byObject.erase(b->object);
  // This frees the Body, so it comes last, and callers must not use the pointer afterwards.
  std::erase_if(bodies, [b](const std::unique_ptr<Body>& p) { return p.get() == b; });
}

// Turns what was gathered on the Rigidbody since the last step into velocities for this one. The
// sums are emptied on each path for a kinematic or dynamic body, so a push acts once.
void Physics::Impl::Integrate(Body& b, float dt) {
  Rigidbody* rb = b.rigidbody.get();
  if (!rb) return;
  btRigidBody& body = *b.body;
  auto clear = [rb] {
    rb->force_ = rb->acceleration_ = rb->impulse_ = rb->velocityChange_ = Vec3(0);
    rb->torque_ = rb->angularAcceleration_ = rb->angularImpulse_ = rb->angularVelocityChange_ =
        Vec3(0);
  };
  b.moved = false;
  if (b.kind == Kind::Kinematic) {
    // Forces can have been gathered before the body became kinematic; they are dropped here so
    // they do not act later.
    clear();
    if (rb->hasMovePosition_ || rb->hasMoveRotation_) {
      // Leaving the interpolation pose in place lets Bullet give the body this step's velocity.
      btTransform t = body.getWorldTransform();
      if (rb->hasMovePosition_) t.setOrigin(ToBt(rb->movePosition_));
      if (rb->hasMoveRotation_) t.setRotation(ToBt(Normalised(rb->moveRotation_)));
      body.setWorldTransform(t);
      b.moved = true;
    }
    rb->hasMovePosition_ = rb->hasMoveRotation_ = false;
    return;
  }
  if (b.kind != Kind::Dynamic) return;
  // A dynamic body jumps to the requested pose and keeps its velocity. The part that was not asked
  // for comes from the body's current pose.
  if (rb->hasMovePosition_ || rb->hasMoveRotation_) {
    Vec3 p = rb->hasMovePosition_ ? rb->movePosition_ : ToVec(body.getWorldTransform().getOrigin());
    Quat r =
        rb->hasMoveRotation_ ? rb->moveRotation_ : ToQuat(body.getWorldTransform().getRotation());
    rb->hasMovePosition_ = rb->hasMoveRotation_ = false;
    Place(b, p, r);
  }
  bool pushed = rb->force_ != Vec3(0) || rb->acceleration_ != Vec3(0) || rb->impulse_ != Vec3(0) ||
                rb->velocityChange_ != Vec3(0) || rb->torque_ != Vec3(0) ||
                rb->angularAcceleration_ != Vec3(0) || rb->angularImpulse_ != Vec3(0) ||
                rb->angularVelocityChange_ != Vec3(0);
  // Must precede the sleep check, otherwise a push on a sleeping body would be thrown away.
  if (pushed) body.activate(true);
  if (!body.isActive()) {
    clear();
    return;  // asleep: no gravity either
  }
  float inverseMass = 1 / b.mass;
  const btMatrix3x3& inverseInertia = body.getInvInertiaTensorWorld();
  Vec3 g = rb->useGravity ? gravity : Vec3(0);
  Vec3 v = ToVec(body.getLinearVelocity());
  // Impulses and velocity changes count once, forces and accelerations by the length of the step.
  // With mass 2 and 0.02 s, an impulse of 10 adds 5 to the speed, a force of 10 adds 0.1.
  v += rb->velocityChange_ + rb->impulse_ * inverseMass +
       (rb->acceleration_ + rb->force_ * inverseMass + g) * dt;
  Vec3 w = ToVec(body.getAngularVelocity());
  w += rb->angularVelocityChange_ + ToVec(inverseInertia * ToBt(rb->angularImpulse_)) +
       (rb->angularAcceleration_ + ToVec(inverseInertia * ToBt(rb->torque_))) * dt;
  // Applied after the pushes and gravity, so drag also reduces what this step has just added.
  v *= DragFactor(rb->drag, dt);
  w *= DragFactor(rb->angularDrag, dt);
  float maxW = rb->maxAngularVelocity;
  // Shortens the spin to the limit and keeps its axis. A negative or non-finite limit means no
  // limit; a limit of 0 stops the spin.
  if (float len = glm::length(w); std::isfinite(maxW) && maxW >= 0 && len > maxW) w *= maxW / len;
  // Sums that overflowed would spread through the solver to other bodies, so such a velocity
  // becomes zero.
  body.setLinearVelocity(ToBt(Finite(v) ? v : Vec3(0)));
  body.setAngularVelocity(ToBt(Finite(w) ? w : Vec3(0)));
  clear();
}

void Physics::Impl::WriteBack(Body& b) {
  // Static and sleeping bodies have nothing new to report, and a kinematic one just when it was
  // moved by request in this step.
  if (!(b.kind == Kind::Dynamic && b.body->isActive()) && !b.moved) return;
  Transform& tf = b.object->transform;
  const btTransform& t = b.body->getWorldTransform();
  tf.SetPosition(ToVec(t.getOrigin()));
  tf.SetRotation(Normalised(ToQuat(t.getRotation())));
  // What the Transform reads back, so that only outside moves count as moves.
  b.lastPosition = tf.position();
  b.lastRotation = tf.rotation();
  b.worldScale = WorldScale(tf);  // turning moves its last digits, and with them the shape's
  b.moved = false;
  // Without this, the next Sync would take the simulation's own write for an outside move.
  Remember(b);
}

// Works in two passes: first it collects the pairs that began to touch, then it calls handlers.
// Handlers may add or remove bodies, which would upset the manifold list while it is being read.
void Physics::Impl::Contacts() {
  std::unordered_set<uint64_t> now;
  std::vector<std::pair<Ref<GameObject>, Ref<GameObject>>> started;
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    bool touch = false;
    // The distance is negative when the bodies overlap, so deeper contacts count as well.
    for (int j = 0; j < m->getNumContacts() && !touch; ++j)
      touch = m->getContactPoint(j).getDistance() <= kTouchDistance;
    if (!touch) continue;
    auto* a = static_cast<Body*>(m->getBody0()->getUserPointer());
    auto* b = static_cast<Body*>(m->getBody1()->getUserPointer());
    if (!a || !b || a == b) continue;
    // Sorting the ids gives the pair one key whichever way Bullet reports it: 7 with 3 and 3 with
    // 7 both pack 7 above 3.
    uint32_t lo = std::min(a->id, b->id), hi = std::max(a->id, b->id);
    uint64_t key = (static_cast<uint64_t>(hi) << 32) | lo;
    // The insert fails when another manifold already named this pair, so a pair starts once even
    // with several manifolds.
    if (now.insert(key).second && !touching.contains(key)) started.emplace_back(a->alive, b->alive);
  }
  // Replaced before handlers run, so a body removed by a handler is struck from the current set.
  touching = std::move(now);

  auto deliver = [](const Ref<GameObject>& self, const Ref<GameObject>& other) {
    GameObject* o = self.get();
    if (!o) return;
    // A list of references, because a handler may add or remove components, or destroy either
    // object, while it is being walked.
    std::vector<Ref<Component>> comps;
    for (auto& c : o->components()) comps.emplace_back(c.get());
    for (auto& ref : comps) {
      Component* c = ref.get();
      GameObject* target = other.get();
      if (!c || !target) continue;
      Engine::Guard(std::string(c->TypeName()) + ".OnCollisionEnter",
                    [&] { c->OnCollisionEnter(*target); });
    }
  };
  for (auto& [a, b] : started) {
    deliver(a, b);
    deliver(b, a);
  }
}

// ---- Physics ----

Physics::Physics(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {
  // These are global to Bullet, so they affect every Bullet world in the process, not just this
  // one.
  gCalculateCombinedFrictionCallback = &AverageFriction;
  gCalculateCombinedRestitutionCallback = &AverageRestitution;
  engine.AddHook(Engine::Phase::FixedStep, [this] { Step(impl_->engine.fixedDeltaTime()); });
}

// Stands here because Impl is complete only in this source.
Physics::~Physics() = default;

Vec3 Physics::gravity() const {
  return impl_->gravity;
}
void Physics::SetGravity(const Vec3& gravity) {
  if (!Finite(gravity)) throw std::invalid_argument("Physics.SetGravity: not a finite vector");
  impl_->gravity = gravity;
  // Integrate skips sleeping bodies, gravity included, so without waking them they would ignore
  // the new value.
  for (auto& b : impl_->bodies)
    if (b->kind == Kind::Dynamic && b->inWorld) b->body->activate(true);
}

uint64_t Physics::stepCount() const {
  return impl_->steps;
}
int Physics::bodyCount() const {
  return static_cast<int>(impl_->bodies.size());
}

Physics::Body* Physics::Find(const GameObject& object) const {
  auto it = impl_->byObject.find(&object);
  return it == impl_->byObject.end() ? nullptr : it->second;
}

// Works out an object's part in the simulation again from its active components. Components set or
// clear inWorld_ before calling it, because that flag decides what is counted.
void Physics::Refresh(GameObject& object) {
  Rigidbody* rb = nullptr;
  std::vector<Ref<BoxCollider>> colliders;
  for (auto& c : object.components()) {
    if (!c->IsAlive()) continue;
    // The first active Rigidbody wins; further ones on the same object have no body of their own.
    if (auto* r = dynamic_cast<Rigidbody*>(c.get()); r && r->inWorld_ && !rb) rb = r;
    if (auto* box = dynamic_cast<BoxCollider*>(c.get()); box && box->inWorld_)
      colliders.emplace_back(box);
  }
  Body* b = Find(object);
  // A body exists as long as the object has an active Rigidbody or at least one active collider.
  if (!rb && colliders.empty()) {
    if (b) impl_->Remove(b);
    return;
  }
  if (!b) {
    auto body = std::make_unique<Body>();
    body->id = impl_->nextId++;
    body->object = &object;
    body->alive = Ref<GameObject>(&object);
    b = body.get();
    impl_->bodies.push_back(std::move(body));
    impl_->byObject[&object] = b;
  }
  b->rigidbody = Ref<Rigidbody>(rb);
  b->colliders = std::move(colliders);
  // Synced at once, so the body is in the world with its pose before the next step.
  impl_->Sync(*b);
}

void Physics::Step(float dt) {
  // Written so that NaN fails too, along with zero, negative and infinite steps.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // Collected first and removed afterwards, because Remove erases from the list being walked.
  Impl& m = *impl_;
  // Objects that went without disabling their components (none should) leave the world here.
  std::vector<Body*> gone;
  for (auto& b : m.bodies)
    if (!b->alive) gone.push_back(b.get());
  for (Body* b : gone) m.Remove(b);

  for (auto& b : m.bodies) {
    m.Sync(*b);
    m.Integrate(*b, dt);
  }
  // With 0 substeps Bullet advances exactly once by dt, without splitting the time or carrying a
  // remainder to the next call.
  m.world.stepSimulation(dt, 0, dt);
  ++m.steps;
  for (auto& b : m.bodies) m.WriteBack(*b);
  // Comes after every write-back, so handlers see all objects at their poses for this step.
  m.Contacts();
}

// ---- BoxCollider ----

void BoxCollider::OnEnable() {
  // Set before Refresh, which passes over colliders without the flag.
  inWorld_ = true;
  gameObject().engine().Service<Physics>().Refresh(gameObject());
}

void BoxCollider::OnDisable() {
  if (!inWorld_) return;
  inWorld_ = false;
  gameObject().engine().Service<Physics>().Refresh(gameObject());
}

void BoxCollider::DumpState(boost::json::object& out) const {
  out["size"] = ToJson(size);
  out["center"] = ToJson(center);
}

// ---- Rigidbody ----

Physics& Rigidbody::physics() const {
  return gameObject().engine().Service<Physics>();
}

// Finds the up-to-date body for a Rigidbody, or null when it is disabled or another one on the
// object took its place. Callers then fall back on their stored values.
Physics::Body* Physics::Prepare(const Rigidbody& rb) {
  if (!rb.inWorld_) return nullptr;
  Body* b = Find(rb.gameObject());
  if (!b || b->rigidbody.get() != &rb) return nullptr;
  impl_->Sync(*b);
  return b->inWorld ? b : nullptr;
}

// The live value comes from Bullet. The stored one serves while the Rigidbody has no body, and a
// kinematic body reads as zero.
Vec3 Rigidbody::velocity() const {
  Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr;
  if (!b) return velocity_;
  return b->kind == Kind::Dynamic ? ToVec(b->body->getLinearVelocity()) : Vec3(0);
}

void Rigidbody::SetVelocity(const Vec3& v) {
  Require(v, "velocity");
  // Stored before Prepare, as the sync may turn the body dynamic and start it from this value. An
  // already moving body does not read it, hence the direct write below.
  velocity_ = v;
  Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr;
  if (b && b->kind == Kind::Dynamic) {
    b->body->setLinearVelocity(ToBt(v));
    // Setting zero does not wake a sleeping body, which is at rest already.
    if (v != Vec3(0)) b->body->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr;
  if (!b) return angularVelocity_;
  return b->kind == Kind::Dynamic ? ToVec(b->body->getAngularVelocity()) : Vec3(0);
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  Require(w, "angularVelocity");
  angularVelocity_ = w;
  Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr;
  if (b && b->kind == Kind::Dynamic) {
    b->body->setAngularVelocity(ToBt(w));
    if (w != Vec3(0)) b->body->activate(true);
  }
}

// Adds to the sum for its mode; nothing moves until the next step uses the sums. Calls before that
// step add up, and on a kinematic Rigidbody they are ignored.
void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  Require(force, "AddForce");
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force:
      force_ += force;
      break;
    case ForceMode::Acceleration:
      acceleration_ += force;
      break;
    case ForceMode::Impulse:
      impulse_ += force;
      break;
    case ForceMode::VelocityChange:
      velocityChange_ += force;
      break;
  }
}

// Gathers turning in the same way as AddForce, in world axes.
void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  Require(torque, "AddTorque");
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force:
      torque_ += torque;
      break;
    case ForceMode::Acceleration:
      angularAcceleration_ += torque;
      break;
    case ForceMode::Impulse:
      angularImpulse_ += torque;
      break;
    case ForceMode::VelocityChange:
      angularVelocityChange_ += torque;
      break;
  }
}

// Prefers the simulated rotation, which the sync has matched to outside moves, and uses the
// Transform when there is no body.
Quat Rigidbody::BodyRotation() const {
  Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr;
  if (b) return ToQuat(b->body->getWorldTransform().getRotation());
  return transform().rotation();
}

void Rigidbody::AddRelativeForce(const Vec3& force, ForceMode mode) {
  // Checked here as well as in AddForce, so the error names the method that was called.
  Require(force, "AddRelativeForce");
  // Turns the vector from the body's axes to the world's: on a body turned 90 degrees about y, (0,
  // 0, 1) pushes along (1, 0, 0).
  AddForce(BodyRotation() * force, mode);
}

void Rigidbody::AddRelativeTorque(const Vec3& torque, ForceMode mode) {
  Require(torque, "AddRelativeTorque");
  AddTorque(BodyRotation() * torque, mode);
}

// Just a request, carried out by the next step; a later call before then replaces it. A kinematic
// body gains velocity from the move, while a dynamic one jumps.
void Rigidbody::MovePosition(const Vec3& position) {
  Require(position, "MovePosition");
  movePosition_ = position;
  hasMovePosition_ = true;
}

void Rigidbody::MoveRotation(const Quat& rotation) {
  if (!Finite(rotation))
    throw std::invalid_argument("Rigidbody.MoveRotation: not a finite rotation");
  // A zero rotation has no direction and becomes the identity.
  moveRotation_ = Normalised(rotation);
  hasMoveRotation_ = true;
}

// False without a body and for kinematic ones, since sleep is a state of dynamic bodies here.
bool Rigidbody::IsSleeping() const {
  Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr;
  return b && b->kind == Kind::Dynamic && !b->body->isActive();
}

void Rigidbody::WakeUp() {
  if (Physics::Body* b = inWorld_ ? physics().Prepare(*this) : nullptr) b->body->activate(true);
}

void Rigidbody::OnEnable() {
  inWorld_ = true;
  physics().Refresh(gameObject());
}

void Rigidbody::OnDisable() {
  if (!inWorld_) return;
  // Read while inWorld_ is still set, because afterwards the getters return the stored values.
  // Saving them lets the body go on at the same speed when it is enabled again.
  velocity_ = velocity();
  angularVelocity_ = angularVelocity();
  inWorld_ = false;
  physics().Refresh(gameObject());
}

void Rigidbody::DumpState(boost::json::object& out) const {
  out["mass"] = JsonFloat(mass);
  out["isKinematic"] = isKinematic;
  out["useGravity"] = useGravity;
  out["drag"] = JsonFloat(drag);
  out["angularDrag"] = JsonFloat(angularDrag);
  // These getters sync the body first, so a dump also applies pending changes of the components to
  // it.
  out["velocity"] = ToJson(velocity());
  out["angularVelocity"] = ToJson(angularVelocity());
  out["sleeping"] = IsSleeping();
}

}  // namespace sp
