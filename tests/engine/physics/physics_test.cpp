/*
 * Checks rigid-body physics by running a whole engine and comparing what bodies do with values
 * worked out by hand. The fixture loads an empty scene, helpers put boxes in it, and Steps
 * advances the world by a given number of fixed steps. Pushes and transform edits are made between
 * steps or from FixedUpdate, and results are read back from the Rigidbody and the transform.
 * Contact starts travel through OnCollisionEnter into a string list held by the fixture. Loops
 * over cases reuse one spot, so they destroy their objects before the next case begins.
 */
#include "engine/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

constexpr float kG = 9.81f;

// Notes every contact start it hears of as "<own name>><other name>".
class ContactLog : public Component {
 public:
  SP_COMPONENT(ContactLog)
  explicit ContactLog(std::vector<std::string>* log) : log_(log) {}
  // The receiver comes first, so one touch gives "Box>Floor" from a log on the box and "Floor>Box"
  // from a log on the floor.
  void OnCollisionEnter(GameObject& other) override { log_->push_back(name() + ">" + other.name); }

 private:
  // Not owned; it must stay valid for as long as contacts can be reported.
  std::vector<std::string>* log_;
};

// Pushes with a constant force in every FixedUpdate.
class Thruster : public Component {
 public:
  SP_COMPONENT(Thruster)
  Vec3 force{0};
  // The Rigidbody is used unchecked, so the object must have one. With no mode given, the push
  // counts as a force: mass and step length both scale it.
  void FixedUpdate() override { gameObject().GetComponent<Rigidbody>()->AddForce(force); }
};

class PhysicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The name has to be registered before it can be loaded, and scene() needs the active scene
    // this leaves behind.
    engine->scenes().Register("Lab", [](Scene&) {});
    engine->scenes().LoadScene("Lab");
    dt = engine->fixedDeltaTime();
  }
  Scene& scene() { return *engine->scenes().activeScene(); }
  Physics& physics() { return engine->Service<Physics>(); }

  GameObject& StaticBox(const std::string& name, Vec3 position, Vec3 size) {
    GameObject& o = scene().CreateObject(name);
    o.transform.localPosition = position;
    o.AddComponent<BoxCollider>().size = size;
    return o;
  }
  GameObject& Floor(float friction = 0.6f) {
    GameObject& floor = StaticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});  // top at y = 0
    floor.GetComponent<BoxCollider>()->friction = friction;
    return floor;
  }
  Rigidbody& DynamicBox(const std::string& name, Vec3 position, Vec3 size, float mass = 1) {
    GameObject& o = scene().CreateObject(name);
    o.transform.localPosition = position;
    o.AddComponent<BoxCollider>().size = size;
    auto& rb = o.AddComponent<Rigidbody>();
    rb.mass = mass;
    return rb;
  }
  // A body away from everything, without gravity unless asked.
  Rigidbody& Floating(bool gravity = false) {
    // At 100 m even the 5 m fall of the first test stays clear of other objects. Three different
    // edges give each axis its own inertia, and a mass of 2 keeps force apart from acceleration,
    // so mix-ups show.
    Rigidbody& rb = DynamicBox("Floating", {0, 100, 0}, {0.2f, 0.4f, 0.6f}, 2);
    rb.useGravity = gravity;
    rb.angularDrag = 0;
    return rb;
  }
  // A frame lasts one fixed step, so n frames are n physics steps; the first test confirms it with
  // stepCount.
  void Steps(int n) { Frames(n, dt); }

  // SetUp replaces this with the engine's value. Some expected values below spell out 0.02 and
  // hold just for that step length.
  float dt = 0.02f;
  std::vector<std::string> contacts;
};

// ---- motion ----

TEST_F(PhysicsTest, OneWorldStepPerFixedStepWithGravity) {
  Rigidbody& rb = Floating(true);
  float y0 = rb.transform().position().y;
  Steps(50);
  EXPECT_EQ(physics().stepCount(), 50u);
  // Semi-implicit Euler: v_n = -g·dt·n, y_n = y0 - g·dt²·n(n+1)/2.
  EXPECT_NEAR(rb.velocity().y, -kG * dt * 50, 1e-3);
  // The drop is 9.81 · 0.0004 · 1275, about 5.003 m. The exact integral over one second would be
  // 4.905 m, so the tolerance tells the two apart.
  EXPECT_NEAR(rb.transform().position().y, y0 - kG * dt * dt * 50 * 51 / 2, 1e-3);
  EXPECT_EQ(physics().gravity(), Vec3(0, -kG, 0));
}

TEST_F(PhysicsTest, DragScalesVelocityEachStepAfterForces) {
  struct Case {
    float drag;
    bool gravity;
    int steps;
    float expected;  // velocity along the start direction (x) or, with gravity, y
  };
  // A step multiplies the velocity by 1 - drag · dt, held at zero or above: drag 5 gives 0.9, and
  // drag 200 would give -3 but just stops the body. In the last case gravity adds -0.1962 first
  // and drag leaves -0.17658; the other order would leave -0.1962.
  const Case cases[] = {
      {0, false, 10, 1.0f},
      {5, false, 1, 0.9f},
      {5, false, 10, std::pow(0.9f, 10)},
      {50, false, 1, 0.0f},   // 1 - 50·0.02 = 0
      {200, false, 3, 0.0f},  // never reversed
      {5, true, 1, -kG * 0.02f * 0.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("drag " + std::to_string(c.drag) + (c.gravity ? " with gravity" : ""));
    Rigidbody& rb = Floating(c.gravity);
    rb.drag = c.drag;
    if (!c.gravity) rb.SetVelocity({1, 0, 0});
    Steps(c.steps);
    Vec3 v = rb.velocity();
    EXPECT_NEAR(c.gravity ? v.y : v.x, c.expected, 1e-5);
    engine->Destroy(rb.gameObject());
  }
}

TEST_F(PhysicsTest, AngularDragScalesSpinEachStep) {
  Rigidbody& rb = Floating();
  rb.angularDrag = 5;
  rb.SetAngularVelocity({0, 2, 0});
  Steps(3);
  EXPECT_NEAR(rb.angularVelocity().y, 2 * std::pow(0.9f, 3), 1e-4);
}

TEST_F(PhysicsTest, ForceModesChangeVelocityByTheirOwnMeasure) {
  struct Case {
    ForceMode mode;
    float expected;  // velocity after one step for a push of 4 on a 2 kg body
  };
  // Force divides by mass and multiplies by the step, giving 0.04; Acceleration skips the mass
  // (0.08), Impulse skips the step (2), and VelocityChange skips both (4).
  const Case cases[] = {
      {ForceMode::Force, 4.0f / 2 * 0.02f},
      {ForceMode::Acceleration, 4.0f * 0.02f},
      {ForceMode::Impulse, 4.0f / 2},
      {ForceMode::VelocityChange, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Rigidbody& rb = Floating();
    rb.AddForce({0, 0, 4}, c.mode);
    EXPECT_EQ(rb.velocity(), Vec3(0)) << "applied by the step, not the call";
    Steps(1);
    EXPECT_NEAR(rb.velocity().z, c.expected, 1e-5);
    // A push left waiting would act again here: Force would reach 0.08 instead of staying at 0.04.
    Steps(1);
    EXPECT_NEAR(rb.velocity().z, c.expected, 1e-5) << "used up by one step";
    engine->Destroy(rb.gameObject());
  }
}

TEST_F(PhysicsTest, ForcesAddedInFixedUpdateActOnThatStep) {
  Rigidbody& rb = Floating();
  rb.gameObject().AddComponent<Thruster>().force = {1, 0, 0};
  Steps(10);
  // Ten pushes of 1 on 2 kg for 0.02 s add up to 0.1 m/s. Were FixedUpdate to run after the world
  // step, the last push would still be waiting and the result would be 0.09.
  EXPECT_NEAR(rb.velocity().x, 1.0f / 2 * dt * 10, 1e-5);
}

TEST_F(PhysicsTest, RelativeTorqueImpulseTurnsAboutLocalAxes) {
  Rigidbody& rb = Floating();                                      // 2 kg, 0.2 × 0.4 × 0.6
  rb.transform().localRotation = AngleAxisDegrees(90, {0, 1, 0});  // local X is world -Z
  Steps(1);
  // A solid box turns about X with m · (h² + d²) / 12, taken from the two other edges: 2 · 0.52 /
  // 12 = 0.0867. The impulse of 0.01 then gives 0.115 rad/s.
  const float inertiaX = 2 * (0.4f * 0.4f + 0.6f * 0.6f) / 12;
  rb.AddRelativeTorque({0.01f, 0, 0}, ForceMode::Impulse);
  Steps(1);
  Vec3 w = rb.angularVelocity();
  EXPECT_NEAR(w.z, -0.01f / inertiaX, 1e-4);
  EXPECT_NEAR(w.x, 0, 1e-5);
  EXPECT_NEAR(w.y, 0, 1e-5);

  rb.AddTorque({0, 0, -0.01f}, ForceMode::Impulse);  // the same axis, in world terms
  Steps(1);
  EXPECT_NEAR(rb.angularVelocity().z, -0.02f / inertiaX, 2e-4);
}

TEST_F(PhysicsTest, SpinIsLimitedToMaxAngularVelocity) {
  Rigidbody& rb = Floating();
  // VelocityChange ignores inertia, so this asks for 100 rad/s and the limit of 7 has to cut it
  // down.
  rb.AddTorque({0, 100, 0}, ForceMode::VelocityChange);
  Steps(1);
  EXPECT_NEAR(glm::length(rb.angularVelocity()), 7, 1e-4);
}

TEST_F(PhysicsTest, WithoutGravityABodyKeepsItsVelocity) {
  Rigidbody& rb = Floating();
  rb.SetVelocity({0, 0, 1});
  Steps(25);
  EXPECT_NEAR(rb.velocity().z, 1, 1e-5);
  EXPECT_NEAR(rb.transform().position().z, 0.5f, 1e-4);
  EXPECT_NEAR(rb.transform().position().y, 100, 1e-5);
}

TEST_F(PhysicsTest, RejectsVectorsThatAreNotFinite) {
  Rigidbody& rb = Floating();
  const float nan = std::nanf("");
  EXPECT_THROW(rb.AddForce({nan, 0, 0}), std::invalid_argument);
  EXPECT_THROW(rb.AddRelativeTorque({0, INFINITY, 0}), std::invalid_argument);
  EXPECT_THROW(rb.SetVelocity({0, 0, nan}), std::invalid_argument);
  EXPECT_THROW(rb.MoveRotation(Quat(nan, 0, 0, 0)), std::invalid_argument);
  // The refused calls must leave nothing queued: a stored NaN or infinity would show in the
  // velocity after this step.
  Steps(1);
  EXPECT_EQ(rb.velocity(), Vec3(0));
}

// ---- transforms and kinematic bodies ----

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndIgnoresGravityAndForces) {
  Rigidbody& rb = DynamicBox("Glider", {0, 1, 0}, {0.1f, 0.001f, 0.1f});
  rb.isKinematic = true;
  rb.AddForce({0, 100, 0});
  Steps(5);
  EXPECT_EQ(rb.transform().position(), Vec3(0, 1, 0));
  rb.transform().localPosition = {0.5f, 1, 0};
  Steps(1);
  EXPECT_EQ(rb.transform().position(), Vec3(0.5f, 1, 0));
  // Read as motion, the 0.5 m jump in one step would be 25 m/s; a transform edit must not turn
  // into velocity.
  EXPECT_EQ(rb.velocity(), Vec3(0));
}

TEST_F(PhysicsTest, KinematicMovePositionPushesWhatIsInTheWay) {
  Floor();
  Rigidbody& box = DynamicBox("Box", {0, 0.1f, 0}, {0.2f, 0.2f, 0.2f});
  Rigidbody& pusher = DynamicBox("Pusher", {-0.5f, 0.1f, 0}, {0.2f, 0.2f, 0.2f});
  pusher.isKinematic = true;
  Steps(30);  // the box settles
  // The pusher advances 0.02 m a step. Both boxes are 0.2 m wide, so they meet when it reaches x =
  // -0.2, at i = 15, and the rest of its way to 0.3 must shove the box along.
  for (int i = 1; i <= 40; ++i) {
    pusher.MovePosition({-0.5f + 0.02f * i, 0.1f, 0});
    pusher.MoveRotation(Quat(1, 0, 0, 0));
    Steps(1);
    EXPECT_NEAR(pusher.transform().position().x, -0.5f + 0.02f * i, 1e-5);
  }
  EXPECT_GT(box.transform().position().x, 0.05f);
}

TEST_F(PhysicsTest, SwitchingFromKinematicStartsAtRest) {
  Rigidbody& rb = DynamicBox("Card", {0, 1, 0}, {0.1f, 0.001f, 0.1f});
  rb.isKinematic = true;
  for (int i = 0; i < 5; ++i) {
    rb.transform().localPosition.x += 0.1f;  // glides, as a card to its place
    Steps(1);
  }
  // The glide covered 0.1 m a step, as much as 5 m/s. None of that may carry over: after one
  // dynamic step the body has just gravity's -0.1962.
  rb.isKinematic = false;
  EXPECT_EQ(rb.velocity(), Vec3(0));
  Steps(1);
  EXPECT_NEAR(rb.velocity().y, -kG * dt, 1e-4);
  EXPECT_NEAR(rb.velocity().x, 0, 1e-6);
}

TEST_F(PhysicsTest, MovingADynamicBodysTransformPlacesItAndKeepsItsVelocity) {
  Rigidbody& rb = Floating(true);
  Steps(10);
  Vec3 v = rb.velocity();
  rb.transform().localPosition = {3, 50, 0};
  Steps(1);
  EXPECT_NEAR(rb.transform().position().x, 3, 1e-5);
  // v.y is about -1.962 after ten steps; one more makes -2.158 and moves the body from 50 to
  // 49.957. Had the placement reset the velocity, it would end near 49.996.
  EXPECT_NEAR(rb.transform().position().y, 50 + (v.y - kG * dt) * dt, 1e-4);
}

TEST_F(PhysicsTest, DynamicBodyUnderAMovedParentWritesWorldPose) {
  GameObject& parent = scene().CreateObject("Parent");
  parent.transform.localPosition = {1, 2, 3};
  parent.transform.localRotation = AngleAxisDegrees(30, {0, 1, 0});
  GameObject& child = parent.AddChild("Child");
  child.transform.localPosition = {0, 10, 0};
  child.AddComponent<BoxCollider>();
  auto& rb = child.AddComponent<Rigidbody>();
  rb.useGravity = false;
  rb.SetVelocity({1, 0, 0});
  Steps(10);
  // The parent's turn about Y leaves the offset (0, 10, 0) alone, so the child starts at world (1,
  // 12, 3). Velocity is in world space and adds 0.2 to x alone. Writing the world pose into the
  // local transform would apply the parent twice.
  Vec3 world = child.transform.position();
  EXPECT_NEAR(world.x, 1 + 10 * dt, 1e-4);
  EXPECT_NEAR(world.y, 12, 1e-4);
  EXPECT_NEAR(world.z, 3, 1e-4);
}

TEST_F(PhysicsTest, MovingAParentOrTheObjectFromOutsidePlacesTheBody) {
  GameObject& parent = scene().CreateObject("Parent");
  GameObject& child = parent.AddChild("Child");
  child.AddComponent<BoxCollider>();
  auto& rb = child.AddComponent<Rigidbody>();
  rb.useGravity = false;
  Steps(2);
  parent.transform.localPosition = {5, 0, 0};  // only the parent: the body must follow
  Steps(2);
  EXPECT_NEAR(child.transform.position().x, 5, 1e-4);
  child.transform.localPosition = {0, 0, 2};
  Steps(2);
  EXPECT_NEAR(child.transform.position().z, 2, 1e-4);
  EXPECT_NEAR(child.transform.position().x, 5, 1e-4);
}

// ---- collisions ----

TEST_F(PhysicsTest, BoxComesToRestOnTheFloorAndFallsAsleep) {
  Floor();
  Rigidbody& rb = DynamicBox("Box", {0, 1, 0}, {0.2f, 0.2f, 0.2f});
  Steps(50);
  EXPECT_NEAR(rb.transform().position().y, 0.1f, 2e-3);
  Steps(200);
  EXPECT_LT(glm::length(rb.velocity()), 0.01f);
  EXPECT_TRUE(rb.IsSleeping());
  rb.AddForce({0, 0, 1}, ForceMode::VelocityChange);
  Steps(1);
  EXPECT_FALSE(rb.IsSleeping());
}

TEST_F(PhysicsTest, ThinCardLandsFlatAndStaysAboveTheFloor) {
  Floor();
  Rigidbody& card = DynamicBox("Card", {0, 0.5f, 0}, {0.1f, 0.001f, 0.14f}, 0.01f);
  Steps(150);
  // Half of the 1 mm thickness. The tolerance allows 0 to 1 mm, so the centre may not sink below
  // the floor, and a card standing on edge would be at 50 or 70 mm.
  EXPECT_NEAR(card.transform().position().y, 0.0005f, 5e-4);
  EXPECT_LT(glm::length(card.velocity()), 0.01f);
}

TEST_F(PhysicsTest, FastThinCardPassesThroughAThinWallOnlyWhenDiscrete) {
  struct Case {
    const char* name;
    Vec3 rotationDegrees;  // of the card
    CollisionDetection detection;
    bool stopped;
  };
  // The wall spans z 0.995 to 1.005, and the card's centre goes from 0.6 to 1.2 in one step. Face
  // first the card is 1 mm deep along its path, so neither pose overlaps the wall and a discrete
  // check misses it; a continuous one has to cover the way between them.
  const Case cases[] = {
      {"face first", {90, 0, 0}, CollisionDetection::Continuous, true},
      {"edge first", {0, 0, 0}, CollisionDetection::Continuous, true},
      {"face first, discrete", {90, 0, 0}, CollisionDetection::Discrete, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& wall = StaticBox("Wall", {0, 1, 1}, {2, 2, 0.01f});
    Rigidbody& card = DynamicBox("Card", {0, 1, 0}, {0.1f, 0.001f, 0.14f}, 0.01f);
    card.transform().localRotation = EulerDegrees(c.rotationDegrees);
    card.useGravity = false;
    card.collisionDetection = c.detection;
    card.SetVelocity({0, 0, 30});  // 0.6 m a step
    Steps(10);
    EXPECT_EQ(card.transform().position().z < 1, c.stopped);
    engine->Destroy(wall);
    engine->Destroy(card.gameObject());
    Steps(1);
  }
}

TEST_F(PhysicsTest, ContactStartCallsEveryComponentOfBothObjectsOnce) {
  GameObject& floor = Floor();
  floor.AddComponent<ContactLog>(&contacts);
  Rigidbody& rb = DynamicBox("Box", {0, 0.5f, 0}, {0.2f, 0.2f, 0.2f});
  rb.gameObject().AddComponent<ContactLog>(&contacts);
  auto& second = rb.gameObject().AddComponent<ContactLog>(&contacts);
  second.SetEnabled(false);  // disabled components hear of contacts too
  Steps(300);                // falls, lands, rests, sleeps
  // The order in which components are told is left open, so the list is sorted before comparing.
  std::sort(contacts.begin(), contacts.end());
  EXPECT_EQ(contacts, (std::vector<std::string>{"Box>Floor", "Box>Floor", "Floor>Box"}));
}

TEST_F(PhysicsTest, ContactStartsAgainAfterSeparating) {
  GameObject& floor = Floor();
  floor.AddComponent<ContactLog>(&contacts);
  Rigidbody& rb = DynamicBox("Box", {0, 0.3f, 0}, {0.2f, 0.2f, 0.2f});
  Steps(60);
  ASSERT_EQ(contacts.size(), 1u);
  rb.transform().localPosition = {0, 0.6f, 0};  // lifted off
  // Placing a body keeps its velocity, so this makes the second fall start from rest.
  rb.SetVelocity(Vec3(0));
  Steps(60);
  EXPECT_EQ(contacts, (std::vector<std::string>{"Floor>Box", "Floor>Box"}));
}

TEST_F(PhysicsTest, KinematicAndStaticBodiesDoNotTouch) {
  Floor().AddComponent<ContactLog>(&contacts);
  // The cube reaches 0.1 m into the floor. A dynamic body would be pushed out; this one must stay
  // exactly in place and report nothing.
  Rigidbody& rb = DynamicBox("Resting", {0, 0.1f, 0}, {0.4f, 0.4f, 0.4f});  // overlaps the floor
  rb.isKinematic = true;
  Steps(20);
  EXPECT_TRUE(contacts.empty());
  EXPECT_EQ(rb.transform().position(), Vec3(0, 0.1f, 0));
}

TEST_F(PhysicsTest, DisablingAColliderRemovesItsBodyAndEnablingStartsANewContact) {
  GameObject& floor = Floor();
  floor.AddComponent<ContactLog>(&contacts);
  GameObject& pad = StaticBox("Pad", {0, 0.1f, 0}, {0.5f, 0.2f, 0.5f});
  Rigidbody& rb = DynamicBox("Box", {0, 0.5f, 0}, {0.2f, 0.2f, 0.2f});
  // Floor, pad and box. The count follows component changes at once, with no step in between.
  EXPECT_EQ(physics().bodyCount(), 3);
  Steps(200);  // asleep on the pad, clear of the floor
  EXPECT_TRUE(contacts.empty());
  EXPECT_TRUE(rb.IsSleeping());
  pad.GetComponent<BoxCollider>()->SetEnabled(false);  // wakes what rested on it
  EXPECT_EQ(physics().bodyCount(), 2);
  Steps(60);
  EXPECT_EQ(contacts, std::vector<std::string>{"Floor>Box"});
  EXPECT_NEAR(rb.transform().position().y, 0.1f, 2e-3);

  // Without the box just the floor's body is left. Back in the same place the box already touches
  // the floor, and this counts as a new contact within two steps.
  rb.gameObject().SetActive(false);
  EXPECT_EQ(physics().bodyCount(), 1);
  rb.gameObject().SetActive(true);
  Steps(2);
  EXPECT_EQ(contacts, (std::vector<std::string>{"Floor>Box", "Floor>Box"}));
  engine->Destroy(rb.gameObject());
  EXPECT_EQ(physics().bodyCount(), 1);
}

// Destroys whatever it touches.
class Eraser : public Component {
 public:
  SP_COMPONENT(Eraser)
  void OnCollisionEnter(GameObject& other) override { engine().Destroy(other); }
  Engine& engine() { return gameObject().engine(); }
};

TEST_F(PhysicsTest, AContactHandlerMayDestroyEitherObject) {
  Floor().AddComponent<Eraser>();
  for (int i = 0; i < 4; ++i) {
    // Boxes 0.2 m wide every 0.3 m leave gaps of 0.1 m, so they meet the floor and not one
    // another.
    Rigidbody& rb = DynamicBox("Box" + std::to_string(i), {0.3f * i, 0.2f, 0}, {0.2f, 0.2f, 0.2f});
    rb.gameObject().AddComponent<ContactLog>(&contacts);
  }
  Steps(30);
  // A box logs its landing even though the floor's handler destroys it in that same contact.
  EXPECT_EQ(contacts.size(), 4u);
  EXPECT_EQ(physics().bodyCount(), 1);
  EXPECT_EQ(scene().roots().size(), 1u);
}

TEST_F(PhysicsTest, BoxesTakeTheObjectsScaleAndCentre) {
  // Unscaled, this floor would end at x = 0.5 and the box at x = 4 would fall past it.
  GameObject& floor = StaticBox("Floor", {0, -0.05f, 0}, {1, 0.1f, 1});
  floor.transform.localScale = {10, 1, 10};  // 10 m wide
  GameObject& holder = scene().CreateObject("Holder");
  holder.transform.localScale = {2, 2, 2};
  GameObject& child = holder.AddChild("Box");
  child.transform.localPosition = {2, 0.5f, 0};  // world (4, 1, 0)
  auto& box = child.AddComponent<BoxCollider>();
  box.size = {0.1f, 0.1f, 0.1f};  // 0.2 m in the world
  box.center = {0, 0.05f, 0};     // bottom at the object's origin
  child.AddComponent<Rigidbody>();
  Steps(100);
  // The centre offset doubles with the scale to 0.1 m, half of the 0.2 m edge, so the object's
  // origin comes to rest at floor height. With the offset ignored it would rest at 0.1.
  EXPECT_NEAR(child.transform.position().y, 0, 3e-3);
  EXPECT_NEAR(child.transform.position().x, 4, 1e-3);
}

TEST_F(PhysicsTest, ColliderSizeChangesTakeEffect) {
  Floor();
  Rigidbody& rb = DynamicBox("Box", {0, 0.1f, 0}, {0.2f, 0.2f, 0.2f});
  Steps(30);
  // A plain field write must reach the body. The taller box suddenly reaches about 0.2 m into the
  // floor and has to be pushed up until its centre is at 0.3.
  rb.gameObject().GetComponent<BoxCollider>()->size = {0.2f, 0.6f, 0.2f};
  Steps(60);
  EXPECT_NEAR(rb.transform().position().y, 0.3f, 3e-3);
}

TEST_F(PhysicsTest, FrictionIsTheAverageOfBothSurfaces) {
  struct Case {
    float box, floor;
    bool stops;
  };
  // Pairing 0 with 1 tells the average, 0.5, from a product or a minimum, either of which would
  // give 0 and let the box slide.
  const Case cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {0.6f, 0.6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + " on " + std::to_string(c.floor));
    GameObject& floor = Floor(c.floor);
    Rigidbody& rb = DynamicBox("Slider", {0, 0.1f, 0}, {0.2f, 0.2f, 0.2f});
    rb.gameObject().GetComponent<BoxCollider>()->friction = c.box;
    Steps(10);
    rb.SetVelocity({1, 0, 0});
    Steps(50);  // at half of g the box stops within 0.2 s
    if (c.stops)
      EXPECT_NEAR(rb.velocity().x, 0, 0.01);
    else
      EXPECT_NEAR(rb.velocity().x, 1, 0.01);
    engine->Destroy(floor);
    engine->Destroy(rb.gameObject());
    Steps(1);
  }
}

TEST_F(PhysicsTest, RigidbodyWithoutColliderFallsThroughEverything) {
  Floor().AddComponent<ContactLog>(&contacts);
  GameObject& o = scene().CreateObject("Ghost");
  o.transform.localPosition = {0, 0.5f, 0};
  auto& rb = o.AddComponent<Rigidbody>();
  // The body turns like a cube with inertia 1/6, so the impulse gives 6 rad/s, under the limit of
  // 7. Angular drag of 0.05 then takes 0.1 % a step, leaving about 5.71 after 50.
  rb.AddTorque({0, 1, 0}, ForceMode::Impulse);
  Steps(50);
  EXPECT_LT(o.transform.position().y, -1);
  EXPECT_TRUE(contacts.empty());
  EXPECT_NEAR(rb.angularVelocity().y, 6 * std::pow(1 - 0.05f * dt, 50), 1e-3);  // unit-cube inertia
}

// Scripted runs compare output line by line: a scene must play out the same in every engine.
TEST_F(PhysicsTest, TheSameSceneEndsTheSameInEveryEngine) {
  // Reaches the engine through this, so the second call plays in the new one. It returns seven
  // floats a card, position then rotation, which outlive the engine they came from.
  auto play = [this] {
    Floor();
    StaticBox("Wall", {0, 0.5f, 0.6f}, {2, 1, 0.1f});
    std::vector<Rigidbody*> cards;
    for (int i = 0; i < 6; ++i) {
      Rigidbody& card = DynamicBox("Card", {0.12f * i, 0.2f, 0}, {0.1f, 0.001f, 0.14f}, 0.002f);
      card.SetVelocity({0.1f * (i - 3), 1.5f, 2});
      card.SetAngularVelocity({1, 0.5f * i, 0});
      cards.push_back(&card);
    }
    Steps(150);
    std::vector<float> pose;
    for (Rigidbody* c : cards) {
      Vec3 p = c->transform().position();
      Quat r = c->transform().rotation();
      pose.insert(pose.end(), {p.x, p.y, p.z, r.w, r.x, r.y, r.z});
    }
    return pose;
  };
  std::vector<float> first = play();
  engine.reset();
  ModuleSettings settings;
  settings.resourcesFolder = SP_SOURCE_DIR "/resources";
  engine = std::make_unique<Engine>(settings);
  engine->scenes().Register("Lab", [](Scene&) {});
  engine->scenes().LoadScene("Lab");
  // Exact equality, with no tolerance: the smallest difference in rounding counts as a failure.
  EXPECT_EQ(play(), first);
}

TEST_F(PhysicsTest, DumpShowsBodyState) {
  Rigidbody& rb = Floating();
  rb.SetVelocity({0, 0, 1});
  boost::json::object out;
  rb.DumpState(out);
  EXPECT_EQ(out["mass"].to_number<double>(), 2);
  EXPECT_EQ(out["velocity"].as_array()[2].to_number<double>(), 1);
  EXPECT_EQ(out["isKinematic"].as_bool(), false);
  boost::json::object box;
  rb.gameObject().GetComponent<BoxCollider>()->DumpState(box);
  EXPECT_NEAR(box["size"].as_array()[1].to_number<double>(), 0.4, 1e-6);
}

}  // namespace
}  // namespace sp
