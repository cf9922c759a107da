#pragma once
// Where audio sources play: a set of voices, each a clip at a position. Two drivers, side by side:
// the mixer the host's audio thread pulls (AudioMixer), open while the host has attached its
// output, and the game-time clock (GameTimeClock), the stand-in that is always open, on which a
// source's position follows game time without a sound. A source plays on the first open output
// with a voice free and moves, with its position, when that changes. Main thread.
#include <memory>

namespace sp {

class AudioClip;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Sources play here.
  virtual bool isOpen() const = 0;
  // The game time the positions were last true at: `now` while open; the mixer's stop when the
  // host detached it, from where a source goes on elsewhere.
  virtual double heardUntil(double now) const = 0;

  // A free voice, or -1 when all are taken.
  virtual int Acquire() = 0;
  virtual void Release(int voice) = 0;
  // Plays the clip (Loaded) from `seconds` on.
  virtual void Start(int voice, std::shared_ptr<const AudioClip> clip, double seconds, bool loop,
                     float volume) = 0;
  // Holds the voice where it is.
  virtual void Pause(int voice) = 0;
  virtual void Seek(int voice, double seconds) = 0;
  virtual void SetLoop(int voice, bool loop) = 0;
  virtual void SetVolume(int voice, float volume) = 0;
  // Seconds of the clip played so far, within the clip, and whether a clip that does not loop
  // has been played to its end.
  virtual double Position(int voice) const = 0;
  virtual bool Ended(int voice) const = 0;
};

}  // namespace sp
