/*
 * Writes the module's sound to a 16-bit PCM WAV file as game time passes. The constructor writes a
 * header for zero frames and attaches to the module, AfterFrame appends rendered samples, and the
 * destructor detaches and overwrites the header using the final frame count.
 */
#include "audio_out.h"

#include <cmath>
#include <stdexcept>

namespace sp::host {
namespace {

// Shifts give little-endian bytes on any machine: 48000 (0xBB80) becomes 80 BB 00 00.
void Put32(std::ofstream& out, uint32_t v) {
  const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((v >> 24) & 0xFF)};
  out.write(b, 4);
}

void Put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
  out.write(b, 2);
}

}  // namespace

AudioOut::AudioOut(stickerplay::Module& module, const std::string& path)
    : module_(module), file_(path, std::ios::binary | std::ios::trunc) {
  if (!file_) throw std::runtime_error("cannot write " + path);
  WriteHeader();
  if (!module_.AttachAudioOutput(kRate, kChannels))
    throw std::runtime_error("the module refused a 48 kHz stereo output");
}

AudioOut::~AudioOut() {
  module_.DetachAudioOutput();
  file_.seekp(0);
  WriteHeader();
}

void AudioOut::WriteHeader() {
  const uint32_t bytes = uint32_t(frames_ * kChannels * 2);
  file_.write("RIFF", 4);
  Put32(file_, 36 + bytes);
  file_.write("WAVEfmt ", 8);
  Put32(file_, 16);
  Put16(file_, 1);  // PCM
  Put16(file_, kChannels);
  Put32(file_, kRate);
  Put32(file_, kRate * kChannels * 2);
  Put16(file_, kChannels * 2);
  Put16(file_, 16);
  file_.write("data", 4);
  Put32(file_, bytes);
}

void AudioOut::AfterFrame(double seconds) {
  // Written as a negation so that NaN is turned away too.
  if (!(seconds > 0)) return;
  owed_ += seconds * kRate;
  // The fraction is carried over: two steps of 1/256 s are 187.5 frames each and render 187, then
  // 188.
  const int frames = int(std::floor(owed_));
  if (frames <= 0) return;
  owed_ -= frames;
  buffer_.resize(size_t(frames) * kChannels);
  if (!module_.RenderAudio(buffer_.data(), frames)) return;
  file_.write(reinterpret_cast<const char*>(buffer_.data()),
              std::streamsize(buffer_.size() * sizeof(int16_t)));
  frames_ += uint64_t(frames);
}

}  // namespace sp::host
