/*
 * Keeps a texture's pixels in a reference-counted buffer that copies and SharePixels share, and
 * lists the textures that unloading may drop. New pixels from SetPixels, CopyPixels, LoadImage and
 * Resize pass a size check, go through OwnPixels, which leaves a shared buffer to its other
 * holders, and end by raising the version. A bad size or undecodable data therefore fails before
 * the texture changes.
 */
#include "engine/picture/texture.h"

#include <algorithm>
#include <stdexcept>

#include "engine/picture/image.h"

namespace sp {
namespace {
void CheckSides(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension)
    throw std::invalid_argument("Texture: bad size " + std::to_string(width) + "x" +
                                std::to_string(height));
}

BitmapView AsBitmap(const Texture& texture) {
  return {texture.width(), texture.height(), texture.pixels()};
}

void CheckBuffer(int width, int height, std::size_t bytes) {
  CheckSides(width, height);
  if (bytes != size_t(width) * size_t(height) * 4)
    throw std::invalid_argument("Texture: pixel buffer does not match " + std::to_string(width) +
                                "x" + std::to_string(height));
}
}  // namespace

Texture::Texture(std::string textureName, int width, int height) : name(std::move(textureName)) {
  CheckSides(width, height);
  width_ = width;
  height_ = height;
  rgba_ = std::make_shared<std::vector<uint8_t>>(size_t(width) * size_t(height) * 4, 255);
}

// Hands out a buffer that is about to be overwritten whole: when others hold the current one, the
// replacement starts empty and the old pixels are not copied. A caller that changed only some
// bytes would lose the rest.
std::vector<uint8_t>& Texture::OwnPixels() {
  if (rgba_.use_count() != 1) rgba_ = std::make_shared<std::vector<uint8_t>>();
  return *rgba_;
}

void Texture::SetPixels(int width, int height, std::vector<uint8_t> rgba) {
  CheckBuffer(width, height, rgba.size());
  width_ = width;
  height_ = height;
  OwnPixels() = std::move(rgba);
  ++version_;
}

void Texture::CopyPixels(int width, int height, std::span<const uint8_t> rgba) {
  CheckBuffer(width, height, rgba.size());
  width_ = width;
  height_ = height;
  OwnPixels().assign(rgba.begin(), rgba.end());
  ++version_;
}

void Texture::SharePixels(const Texture& source) {
  width_ = source.width_;
  height_ = source.height_;
  rgba_ = source.rgba_;
  ++version_;
}

bool Texture::LoadImage(std::span<const uint8_t> data) {
  std::optional<Bitmap> image = DecodeImage(data);
  if (!image) return false;
  SetPixels(image->width, image->height, std::move(image->rgba));
  return true;
}

// The scaled picture is built apart from the one being read, so a size that ResizeBilinear rejects
// leaves this texture untouched.
void Texture::Resize(int newWidth, int newHeight) {
  Bitmap scaled = ResizeBilinear(AsBitmap(*this), newWidth, newHeight);
  SetPixels(scaled.width, scaled.height, std::move(scaled.rgba));
}

std::vector<uint8_t> Texture::EncodeToPNG() const {
  return EncodePng(AsBitmap(*this));
}

std::vector<uint8_t> Texture::EncodeToJPG(int quality) const {
  return EncodeJpeg(AsBitmap(*this), quality);
}

TextureStore::TextureStore(Engine&) {}

TexturePtr TextureStore::Create(std::string name, int width, int height) {
  auto texture = std::make_shared<Texture>(std::move(name), width, height);
  textures_.push_back(texture);
  return texture;
}

void TextureStore::Track(TexturePtr texture) {
  if (!texture) return;
  if (std::find(textures_.begin(), textures_.end(), texture) == textures_.end())
    textures_.push_back(std::move(texture));
}

std::size_t TextureStore::UnloadUnusedAssets(std::size_t most) {
  std::size_t freed = 0;
  auto kept = textures_.begin();
  // One pass closes the gaps as it goes, which keeps the survivors in order: with A, B, C and only
  // B unused, C moves into B's slot and the tail is erased.
  for (TexturePtr& t : textures_) {
    // A count of 1 is the store's own reference.
    if (freed < most && t.use_count() == 1) {
      t.reset();
      ++freed;
      continue;
    }
    if (&*kept != &t) *kept = std::move(t);
    ++kept;
  }
  textures_.erase(kept, textures_.end());
  return freed;
}

}  // namespace sp
