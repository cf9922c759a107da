#pragma once
// stickerhost's sound output for --audio-out: it attaches to the module at 48 kHz stereo and,
// after every frame, renders as many samples as the frame's game time covers into a 16-bit WAV
// file, so the file is what a device would have played.
#include <stickerplay/module.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace sp::host {

class AudioOut {
 public:
  static constexpr int kRate = 48000, kChannels = 2;

  // Throws std::runtime_error when the file cannot be written.
  AudioOut(stickerplay::Module& module, const std::string& path);
  // Detaches and completes the file's header.
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  void AfterFrame(double seconds);

 private:
  void WriteHeader();

  stickerplay::Module& module_;
  std::ofstream file_;
  double owed_ = 0;  // frames of time not rendered yet (fractions of a sample)
  uint64_t frames_ = 0;
  std::vector<int16_t> buffer_;
};

}  // namespace sp::host
