/*
 * Runs one particle emitter from start to last particle. Update chooses how much time passes and
 * hands it to Step, which fires due bursts, turns the emission rate into whole particles, moves
 * the live ones and drops those that have expired. New particles come from EmitOne, which draws
 * its values from rng_. Play has to come before Step can emit by itself, because it seeds rng_ and
 * sizes burstDone_; Emit works without it.
 */
#include "engine/scene3d/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"

namespace sp {
namespace {
constexpr Vec3 kGravity{0, -9.81f, 0};

// A unit vector at right angles to `axis`.
Vec3 Perpendicular(const Vec3& axis) {
  // The second vector must not be nearly parallel to the axis, or the cross product shrinks to
  // zero and cannot be normalized. For (1, 0, 0) the Y axis is taken instead of X.
  const Vec3 other = std::abs(axis.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
  return glm::normalize(glm::cross(axis, other));
}
}  // namespace

void ParticleSystem::OnEnable() {
  // Once, as the original engine's "play on awake" does; later activations leave it alone.
  if (main.playOnAwake && !playedOnAwake_) {
    playedOnAwake_ = true;
    Play();
  }
}

void ParticleSystem::Play() {
  if (playing_ && paused_) {
    paused_ = false;
    return;
  }
  if (playing_) return;
  playing_ = true;
  paused_ = false;
  emitting_ = true;
  time_ = 0;
  emitDebt_ = 0;
  // Sized to the bursts present now. Step stops at the shorter of the two lists, so a burst
  // appended during a cycle waits for the next one.
  burstDone_.assign(emission.bursts.size(), false);
  rng_.seed(randomSeed);
  playedInFrame_ = Engine::Get().frameCount();
}

void ParticleSystem::Pause() {
  if (playing_) paused_ = true;
}

void ParticleSystem::Stop(StopBehavior behavior) {
  playing_ = false;
  paused_ = false;
  emitting_ = false;
  if (behavior == StopBehavior::StopEmittingAndClear) Clear();
}

void ParticleSystem::Clear() {
  particles_.clear();
}

float ParticleSystem::Draw(const Range& range) {
  // A constant, reversed or NaN range returns its minimum without using up a random number, so
  // widening a constant range shifts the draws after it.
  if (!(range.max > range.min)) return range.min;
  return std::uniform_real_distribution<float>(range.min, range.max)(rng_);
}

void ParticleSystem::EmitOne() {
  if (static_cast<int>(particles_.size()) >= std::max(0, main.maxParticles)) return;
  const Transform& t = transform();
  const Quat rotation = t.rotation();
  Particle p;
  const Vec3 half = shape.boxSize * 0.5f;
  const Vec3 local(Draw({-half.x, half.x}), Draw({-half.y, half.y}), Draw({-half.z, half.z}));
  p.position = t.position() + rotation * local;

  Vec3 axis = glm::length(shape.direction) > 0 ? glm::normalize(shape.direction) : Vec3(0, 1, 0);
  const float off = glm::radians(Draw({0, std::max(0.0f, shape.spreadAngle)}));
  const float around = glm::radians(Draw({0, 360}));
  const Vec3 side = Perpendicular(axis);
  const Vec3 up = glm::cross(axis, side);
  // The axis, side and up are unit vectors at right angles, so the result has length 1 and the
  // drawn speed alone sets how fast the particle flies.
  const Vec3 dir =
      axis * std::cos(off) + (side * std::cos(around) + up * std::sin(around)) * std::sin(off);
  p.velocity = rotation * dir * Draw(main.startSpeed);

  if (!main.startColors.empty()) {
    const auto last = static_cast<int>(main.startColors.size()) - 1;
    p.color = main.startColors[std::uniform_int_distribution<int>(0, last)(rng_)];
  }
  p.size = Draw(main.startSize);
  p.rotation = Draw(main.startRotation);
  p.angularVelocity = Draw(main.angularVelocity);
  p.lifetime = std::max(0.0f, Draw(main.startLifetime));
  particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) EmitOne();
}

void ParticleSystem::Update() {
  // The frame that started it runs its bursts but no time: the first picture of a shower is
  // the same whatever that frame lasted.
  const Engine& engine = Engine::Get();
  Step(engine.frameCount() == playedInFrame_ ? 0 : engine.deltaTime());
}

void ParticleSystem::Step(float dt) {
  if (paused_ || dt < 0) return;
  if (playing_ && emitting_) {
    const float end = time_ + dt;
    for (size_t i = 0; i < emission.bursts.size() && i < burstDone_.size(); ++i)
      if (!burstDone_[i] && emission.bursts[i].time <= end) {
        burstDone_[i] = true;
        Emit(emission.bursts[i].count);
      }
    if (emission.enabled && emission.rateOverTime > 0) {
      // Fractions carry over between frames: at 10 a second and a dt of 0.25 the debt is 2.5, so 2
      // are emitted and 0.5 stays; the next frame reaches 3. The cap keeps the cast within int.
      emitDebt_ += emission.rateOverTime * dt;
      const int whole = static_cast<int>(std::min(emitDebt_, 1e6f));
      emitDebt_ -= static_cast<float>(whole);
      Emit(whole);
    }
    time_ = end;
    if (time_ >= main.duration) {
      // Time past the end carries into the new cycle: 5.2 of 5 seconds becomes 0.2. A duration of
      // 0 must not get here, as fmod would give NaN.
      if (main.loop && main.duration > 0) {
        time_ = std::fmod(time_, main.duration);
        burstDone_.assign(emission.bursts.size(), false);
      } else {
        time_ = std::max(0.0f, main.duration);
        emitting_ = false;
      }
    }
  }
  // Clamped so that strong drag stops a particle instead of reversing it: drag 2 over 0.6 seconds
  // would give -0.2.
  const float keep = std::max(0.0f, 1 - drag * dt);
  for (Particle& p : particles_) {
    p.velocity += kGravity * main.gravityModifier * dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
    p.age += dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  // A cycle that ran out has played once its last particle is gone.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::DumpState(boost::json::object& out) const {
  out["isPlaying"] = playing_;
  out["isEmitting"] = isEmitting();
  out["particleCount"] = particleCount();
  out["time"] = JsonFloat(time_);
}

}  // namespace sp
