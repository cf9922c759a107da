#pragma once
// Pictures as engine assets. Textures are shared by std::shared_ptr; the store keeps one
// reference to every texture it made, so a texture nobody else holds any more stays in memory
// until UnloadUnusedAssets() frees it, as assets of the original engine do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sp {

class Engine;

// Pixels held by more than one owner without a copy. They never change while shared: a texture
// about to change its pixels leaves a shared buffer to its other owners and takes its own.
using SharedPixels = std::shared_ptr<const std::vector<uint8_t>>;

class Texture {
 public:
  // A new texture is opaque white; sides must be within 1..kMaxImageDimension
  // (std::invalid_argument otherwise).
  explicit Texture(std::string name, int width = 2, int height = 2);
  // Textures with a source of their own (a camera) derive from this one.
  virtual ~Texture() = default;
  // A copy shares the pixels until one side changes them. There is no separate move, so a
  // moved-from texture still has pixels to show.
  Texture(const Texture&) = default;
  Texture& operator=(const Texture&) = default;

  std::string name;

  int width() const { return width_; }
  int height() const { return height_; }
  // 8-bit RGBA, rows top to bottom.
  const std::vector<uint8_t>& pixels() const { return *rgba_; }
  // Throws std::invalid_argument when the buffer does not hold width x height x 4 bytes.
  void SetPixels(int width, int height, std::vector<uint8_t> rgba);
  // The same, copied into the texture's own buffer: a picture renewed from a camera frame again
  // and again reuses its room instead of taking (and faulting in) a new one each time.
  void CopyPixels(int width, int height, std::span<const uint8_t> rgba);
  // Takes the size and pixels of `source` without copying the pixels: a picture kept of a
  // camera frame that the camera itself goes on renewing.
  void SharePixels(const Texture& source);
  // The pixels as they are now, kept as they are whatever this texture does later.
  SharedPixels sharedPixels() const { return rgba_; }
  // Counts the changes of the pixels, so a copy elsewhere (on a GPU) knows when to follow.
  uint64_t version() const { return version_; }
  // New pixels every frame (a camera's): a GPU copy keeps no smaller versions of them.
  virtual bool renewsEveryFrame() const { return false; }

  // Takes the size and pixels of PNG or JPEG data. Data that does not decode leaves the texture
  // exactly as it was (a new texture stays 2 x 2 white) and returns false.
  bool LoadImage(std::span<const uint8_t> data);
  // Bilinear scaling in place; it is complete when the call returns.
  void Resize(int newWidth, int newHeight);

  std::vector<uint8_t> EncodeToPNG() const;
  // Drops alpha; quality is clamped to 1..100.
  std::vector<uint8_t> EncodeToJPG(int quality = 75) const;

 private:
  // The buffer to write into: this texture's own, never one that is shared.
  std::vector<uint8_t>& OwnPixels();

  int width_ = 0, height_ = 0;
  std::shared_ptr<std::vector<uint8_t>> rgba_;  // never null
  uint64_t version_ = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

// The engine's registry of textures (a Service of the engine). Main thread only.
class TextureStore {
 public:
  explicit TextureStore(Engine& engine);

  TexturePtr Create(std::string name, int width = 2, int height = 2);
  // Registers a texture made elsewhere, so that unloading covers it too.
  void Track(TexturePtr texture);
  // Frees the textures that only the store still holds, at most `most` of them (the oldest
  // first); returns how many went.
  std::size_t UnloadUnusedAssets(std::size_t most = SIZE_MAX);
  // Textures currently registered, in use or not.
  std::size_t Count() const { return textures_.size(); }

 private:
  std::vector<TexturePtr> textures_;
};

}  // namespace sp
