// Cost of one engine fixed step with the wall-flick game's load: sticker cards in flight (thrust,
// spin and the air effect each step, hitting the wall and the floor) and cards at rest on the
// floor. Scene scale: 1 unit = 1 metre; a card is 0.1 × 0.001 × 0.14 m (a portrait sticker at
// the game's card width) weighing 2 g, the floor is 20 × 20 m, the wall 1.5 m in front.
//
// share_of_30fps_frame is the physics cost per frame at 30 frames per second (1.67 fixed steps
// of 0.02 s each) as a fraction of the frame's 33 ms: time per step ÷ 0.02 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace sp {
namespace {

constexpr Vec3 kCardSize{0.1f, 0.001f, 0.14f};
constexpr float kCardMass = 0.002f;

// The flight rule of the game's cards: decaying thrust, noise spin, drag and the air effect.
class FlyingCard : public Component {
 public:
  SP_COMPONENT(FlyingCard)
  FlyingCard(std::mt19937* rng, float precision) : rng_(rng), precision_(precision) {}

  void Launch(float sideways, float power) {
    Vec3 dir(sideways, 1, 1);
    thrust_ = dir * 0.04f + dir * 0.025f * power;
    touched_ = false;
  }
  void FixedUpdate() override {
    Rigidbody& rb = *gameObject().GetComponent<Rigidbody>();
    std::uniform_real_distribution<float> r(0, 1);
    if (!touched_ && glm::length(thrust_) > 0.01f) {
      rb.AddForce(thrust_);
      float a = std::pow(1 - precision_, 4.0f);
      rb.AddRelativeTorque(
          {a * r(*rng_) / 1000, a * r(*rng_) / 1000 + 0.00001f, -a * r(*rng_) / 1000},
          ForceMode::Impulse);
      thrust_ *= 0.98f;
    } else {
      thrust_ = Vec3(0);
    }
    Vec3 up = transform().rotation() * Vec3(0, 1, 0);
    rb.drag = (1 - precision_) * 5;
    Vec3 v = rb.velocity();
    float speed = glm::length(v);
    Vec3 dir = speed > 0.00001f ? v / speed : Vec3(0);
    rb.AddForce(up * (speed * 0.01f) * -glm::dot(up, dir));
  }
  void OnCollisionEnter(GameObject& other) override {
    if (other.name == "Floor") touched_ = true;
  }

 private:
  std::mt19937* rng_;
  float precision_;
  Vec3 thrust_{0};
  bool touched_ = true;
};

struct Table {
  explicit Table(int cards) {
    ModuleSettings settings;
    settings.dataFolder = (std::filesystem::temp_directory_path() / "sp_physics_bench").string();
    settings.resourcesFolder = SP_SOURCE_DIR "/resources";
    settings.randomSeed = 1;
    engine = std::make_unique<Engine>(settings);
    engine->scenes().Register("Bench", [this, cards](Scene& s) {
      auto wallOrFloor = [&](const char* name, Vec3 position, Vec3 size) {
        GameObject& o = s.CreateObject(name);
        o.transform.localPosition = position;
        o.AddComponent<BoxCollider>().size = size;
      };
      wallOrFloor("Floor", {0, -0.5f, 0}, {20, 1, 20});
      wallOrFloor("Wall", {0, 1, 1.6f}, {4, 2, 0.2f});
      for (int i = 0; i < cards; ++i) {
        GameObject& card = s.CreateObject("Card" + std::to_string(i));
        card.AddComponent<BoxCollider>().size = kCardSize;
        auto& rb = card.AddComponent<Rigidbody>();
        rb.mass = kCardMass;
        this->cards.push_back(&card.AddComponent<FlyingCard>(&rng, 0.2f + 0.6f * (i % 4) / 3));
      }
    });
    engine->scenes().LoadScene("Bench");
    dt = engine->fixedDeltaTime();
  }

  // Cards side by side at the launch height, flicked or laid down.
  void Reset(bool launch) {
    std::uniform_real_distribution<float> sideways(-0.25f, 0.25f), power(0, 1);
    for (size_t i = 0; i < cards.size(); ++i) {
      FlyingCard& c = *cards[i];
      Transform& t = c.transform();
      float x = -1.2f + 2.4f * (i + 0.5f) / cards.size();
      t.localPosition = launch ? Vec3(x, 0.3f, 0) : Vec3(x, 0.0005f, 0.2f * (i % 3));
      t.localRotation = Quat(1, 0, 0, 0);
      auto& rb = *c.gameObject().GetComponent<Rigidbody>();
      rb.SetVelocity(Vec3(0));
      rb.SetAngularVelocity(Vec3(0));
      if (launch) c.Launch(sideways(rng), power(rng));
    }
  }
  void Step() { engine->Frame(dt); }

  std::mt19937 rng{7};
  std::unique_ptr<Engine> engine;
  std::vector<FlyingCard*> cards;
  float dt = 0.02f;
};

// Times the step itself, leaving out the pauses between flights.
class StepClock {
 public:
  template <class F>
  void Time(F&& step) {
    auto start = std::chrono::steady_clock::now();
    step();
    total_ += std::chrono::steady_clock::now() - start;
    ++steps_;
  }
  void Report(benchmark::State& state, int cards) const {
    double perStep = std::chrono::duration<double>(total_).count() / std::max<int64_t>(1, steps_);
    state.counters["cards"] = cards;
    state.counters["share_of_30fps_frame"] = perStep / 0.02;
  }

 private:
  std::chrono::steady_clock::duration total_{};
  int64_t steps_ = 0;
};

// A flick lasts about 150 steps (3 s) from launch to rest; the cards are flicked again after that.
void BM_CardsInFlight(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  Table table(cards);
  table.Reset(true);
  StepClock clock;
  int step = 0;
  for (auto _ : state) {
    if (++step == 150) {
      state.PauseTiming();
      table.Reset(true);
      step = 0;
      state.ResumeTiming();
    }
    clock.Time([&] { table.Step(); });
  }
  clock.Report(state, cards);
}
BENCHMARK(BM_CardsInFlight)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Cards lying on the floor; asleep after two seconds, or kept awake to show the contact cost.
void BM_CardsAtRest(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const bool awake = state.range(1) != 0;
  Table table(cards);
  table.Reset(false);
  for (int i = 0; i < 200; ++i) table.Step();
  std::vector<Rigidbody*> bodies;
  for (auto* c : table.cards) bodies.push_back(c->gameObject().GetComponent<Rigidbody>());
  StepClock clock;
  for (auto _ : state) {
    if (awake)
      for (auto* rb : bodies) rb->WakeUp();
    clock.Time([&] { table.Step(); });
  }
  clock.Report(state, cards);
  state.SetLabel(awake ? "kept awake" : "asleep");
}
BENCHMARK(BM_CardsAtRest)->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sp
