#pragma once
// Particle systems: emitters that spawn short-lived points (confetti, sparks) and move them in
// game time. The state here is what the game logic starts and stops and what a renderer draws.
//
// A system plays for `main.duration` seconds per cycle (cycles repeat while `main.loop`), emits
// `emission.rateOverTime` particles a second plus the bursts of each cycle, and moves every live
// particle once per frame: gravity, linear drag, then the step. Each Play from the stopped state
// restarts from time 0 with the system's own random sequence (`randomSeed`), so runs repeat and
// the engine's shared random numbers are never drawn.
#include <boost/json/object.hpp>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/core/object.h"

namespace sp {

struct Particle {
  Vec3 position{0, 0, 0};  // world space
  Vec3 velocity{0, 0, 0};  // units per second
  Color color{1, 1, 1, 1};
  float size = 1;
  float rotation = 0;         // degrees about the view axis
  float angularVelocity = 0;  // degrees per second
  float age = 0;              // seconds since it was emitted
  float lifetime = 1;         // seconds it lives
};

class ParticleSystem : public Component {
 public:
  SP_COMPONENT(ParticleSystem)

  // A value drawn uniformly between two constants for each new particle.
  struct Range {
    float min = 0, max = 0;
  };
  struct MainModule {
    float duration = 5;  // seconds of one cycle
    bool loop = true;
    Range startLifetime{5, 5};
    Range startSpeed{5, 5};
    Range startSize{1, 1};
    Range startRotation{0, 0};  // degrees
    Range angularVelocity{0, 0};
    std::vector<Color> startColors{{1, 1, 1, 1}};  // one of them at random
    float gravityModifier = 0;                     // times (0, -9.81, 0)
    int maxParticles = 1000;
    bool playOnAwake = true;  // plays when the object first becomes active
  };
  struct Burst {
    float time = 0;  // seconds into the cycle
    int count = 0;
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10;  // particles per second
    std::vector<Burst> bursts;
  };
  // Where particles start and which way they fly, in the object's own axes.
  struct ShapeModule {
    Vec3 boxSize{0, 0, 0};    // start positions spread over this box around the object
    Vec3 direction{0, 1, 0};  // mean direction of flight
    float spreadAngle = 0;    // degrees off `direction`, drawn uniformly up to this
  };
  enum class StopBehavior { StopEmitting, StopEmittingAndClear };

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  float drag = 0;  // fraction of the speed lost per second
  uint32_t randomSeed = 0;

  // From stopped: restarts at time 0. From paused: goes on. While playing: nothing.
  void Play();
  void Pause();
  // Emission ends; StopEmitting lets the live particles finish their lives.
  void Stop(StopBehavior behavior = StopBehavior::StopEmitting);
  // Removes every live particle; playing and emitting stay as they are.
  void Clear();
  // Emits `count` particles now (up to maxParticles), playing or not.
  void Emit(int count);

  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  bool isEmitting() const { return playing_ && emitting_; }
  // Not playing and no particle left.
  bool isStopped() const { return !playing_ && particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Seconds into the current cycle.
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }

  void OnEnable() override;
  void Update() override;
  // Particles move while any lives or more are to come; a system that has played asks for none.
  double NextFrameIn() const override {
    return !paused_ && (playing_ || !particles_.empty()) ? 0 : kNoFrame;
  }
  void DumpState(boost::json::object& out) const override;

  // Advances the system by `dt` seconds as one frame does.
  void Step(float dt);

 private:
  float Draw(const Range& range);
  void EmitOne();

  std::vector<Particle> particles_;
  std::mt19937 rng_{0};
  bool playing_ = false;
  std::uint64_t playedInFrame_ = ~std::uint64_t{0};
  bool paused_ = false;
  bool emitting_ = false;
  bool playedOnAwake_ = false;
  float time_ = 0;
  float emitDebt_ = 0;  // fractional particles owed by the rate
  std::vector<bool> burstDone_;
};

}  // namespace sp
