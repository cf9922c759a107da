#pragma once
// The game-time clock: the stand-in audio output while the host has attached none. A voice's
// position follows the engine's game time (engine.time()), not the wall clock, and nothing is
// heard, so pausing the game's frame rate slows nothing down and scripted runs stay
// deterministic. It never runs out of voices.
#include <vector>

#include "engine/audio/audio_output.h"

namespace sp {

class Engine;

class GameTimeClock final : public AudioOutput {
 public:
  explicit GameTimeClock(const Engine& engine) : engine_(engine) {}

  bool isOpen() const override { return true; }
  double heardUntil(double now) const override { return now; }
  int Acquire() override;
  void Release(int voice) override;
  void Start(int voice, std::shared_ptr<const AudioClip> clip, double seconds, bool loop,
             float volume) override;
  void Pause(int voice) override;
  void Seek(int voice, double seconds) override;
  void SetLoop(int voice, bool loop) override;
  void SetVolume(int, float) override {}
  double Position(int voice) const override;
  bool Ended(int voice) const override;

 private:
  struct Voice {
    bool taken = false;
    bool playing = false;
    bool loop = false;
    double length = 0;
    double offset = 0;     // position when playback (re)started, or the held position
    double startedAt = 0;  // game time of that start
  };
  Voice* At(int voice);
  const Voice* At(int voice) const;
  // Unwrapped: past the end once a clip has run out, or looped.
  double Played(const Voice& v) const;

  const Engine& engine_;
  std::vector<Voice> voices_;
};

}  // namespace sp
