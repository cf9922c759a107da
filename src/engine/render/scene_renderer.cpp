/*
 * Draws a frame on the CPU: first the views of cameras that target textures, then the screen's 3D
 * view, then the interface on top. The scene walk hands over triangles, which are gathered in a
 * TriangleBatch and rasterised into a RenderTarget, while interface commands go through a
 * DrawList. The screen's 3D view is normally drawn larger into a kept buffer and averaged down,
 * whereas the interface is drawn at the target's own size. The walk, the mip cache and the worker
 * pool live in Impl and are shared by the 3D and interface passes.
 */
#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/picture/image.h"
#include "engine/picture/texture.h"
#include "engine/render/scene_walk.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace sp {
namespace {

TexView ViewOf(const Texture& texture) {
  const auto& px = texture.pixels();
  // Too few bytes for width x height RGBA gives an empty view, which tests false, so callers can
  // read the full size without checking again.
  if (px.size() < static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height()) * 4)
    return {};
  return {px.data(), texture.width(), texture.height()};
}

void ClearFor(const SceneCamera& camera, RenderTarget& target) {
  switch (camera.clearFlags) {
    case SceneCamera::ClearFlags::SolidColor:
      target.Clear(camera.backgroundColor);
      target.ClearDepth();
      break;
    case SceneCamera::ClearFlags::Skybox: {
      // A sky: the background colour, lighter towards the top.
      for (int y = 0; y < target.height(); ++y) {
        // The fraction is 0 at the top row and stays below 1: with 4 rows it runs 0, 0.25, 0.5,
        // 0.75.
        const Color row = SceneWalk::SkyRow(
            camera.backgroundColor, static_cast<float>(y) / static_cast<float>(target.height()));
        uint8_t* p = &target.rgba()[static_cast<size_t>(y) * target.width() * 4];
        for (int x = 0; x < target.width(); ++x, p += 4) {
          p[0] = static_cast<uint8_t>(row.r * 255);
          p[1] = static_cast<uint8_t>(row.g * 255);
          p[2] = static_cast<uint8_t>(row.b * 255);
          p[3] = 255;
        }
      }
      target.ClearDepth();
      break;
    }
    case SceneCamera::ClearFlags::Depth:
      target.ClearDepth();
      break;
    case SceneCamera::ClearFlags::Nothing:
      break;
  }
}

}  // namespace

// mips is declared before walk because walk's constructor is given its address; that address has
// to stay the same for as long as walk exists.
struct SceneRenderer::Impl {
  explicit Impl(TextRenderer& text) : walk(text, &mips) {}
  MipCache mips;
  SceneWalk walk;
  int threads = 0;
  std::unique_ptr<RenderWorkers> pool;  // made on first use; none for one thread
  // Null means drawing on the calling thread alone. That is the answer for a setting of 1, and
  // also when a pool made with 0 turns out to hold just the caller.
  RenderWorkers* workers() {
    if (threads == 1) return nullptr;
    if (!pool) pool = std::make_unique<RenderWorkers>(threads);
    return pool->threads() > 1 ? pool.get() : nullptr;
  }

  TriangleBatch Gather(const SceneCamera& camera, RenderTarget& target) {
    TriangleBatch batch(target.width(), target.height());
    walk.Gather(camera, target.width(), target.height(),
                [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                    const TriangleState& state) { batch.Add(a, b, c, state); });
    return batch;
  }

  void DrawCamera(const SceneCamera& camera, RenderTarget& target, bool supersampled) {
    TriangleBatch batch = Gather(camera, target);
    batch.SamplePairs(supersampled);
    ClearFor(camera, target);
    batch.Draw(target, workers());
  }

  // What a camera drew into its texture, kept so that the next frame reuses the buffers and an
  // empty view over a plain colour is not drawn again.
  struct TextureView {
    // Weak, so this cache does not keep a released render texture alive; Render3D erases the
    // expired entries.
    std::weak_ptr<RenderTexture> texture;
    std::unique_ptr<RenderTarget> target;
    bool onlyCleared = false;
    Color cleared;
    // Compared as an address to tell whether the texture still has the storage this view last
    // filled; not read through.
    const uint8_t* pixels = nullptr;
  };
  std::vector<TextureView> textureViews;

  void DrawIntoTexture(const SceneCamera& camera) {
    const RenderTexturePtr& texture = camera.targetTexture;
    auto it = std::find_if(textureViews.begin(), textureViews.end(),
                           [&](const TextureView& v) { return v.texture.lock() == texture; });
    if (it == textureViews.end()) {
      TextureView fresh;
      fresh.texture = texture;
      textureViews.push_back(std::move(fresh));
      // push_back may have moved the vector's storage, so the iterator is taken afresh.
      it = textureViews.end() - 1;
    }
    TextureView& view = *it;
    if (!view.target || view.target->width() != texture->width() ||
        view.target->height() != texture->height()) {
      view.target = std::make_unique<RenderTarget>(texture->width(), texture->height());
      // The new buffer holds nothing drawn yet, so the shortcut below must not be taken.
      view.onlyCleared = false;
    }
    RenderTarget& target = *view.target;
    const TriangleBatch batch = Gather(camera, target);
    // Only the gathered batch can tell that a view is empty, so gathering runs even for a frame
    // that is then skipped.
    const bool plain =
        batch.size() == 0 && camera.clearFlags == SceneCamera::ClearFlags::SolidColor;
    if (plain && view.onlyCleared && view.cleared == camera.backgroundColor &&
        texture->IsCreated() && texture->pixels().data() == view.pixels)
      return;
    if (camera.clearFlags == SceneCamera::ClearFlags::Depth ||
        camera.clearFlags == SceneCamera::ClearFlags::Nothing) {
      // These two modes build on the colours already there, so the texture's current pixels are
      // loaded first. The target was matched to the texture's size above, so the copy fits.
      const TexView old = texture->IsCreated() ? ViewOf(*texture) : TexView{};
      if (old) std::copy(old.rgba, old.rgba + target.rgba().size(), target.rgba().begin());
    }
    ClearFor(camera, target);
    batch.Draw(target, workers());
    texture->Create();
    texture->SetPixels(target.width(), target.height(), target.rgba());
    view.onlyCleared = plain;
    view.cleared = camera.backgroundColor;
    view.pixels = texture->pixels().data();
  }

  int supersampling = 2;
  std::unique_ptr<RenderTarget> fine;  // the screen's view at `supersampling` times its size

  void Render3D(Engine& engine, RenderTarget& screen) {
    walk.Begin3D(engine);
    // Done before the screen cameras, so a surface showing one of these textures samples this
    // frame's picture.
    for (SceneCamera* camera : walk.textureCameras()) DrawIntoTexture(*camera);
    std::erase_if(textureViews, [](const TextureView& v) { return v.texture.expired(); });
    const auto& cameras = walk.screenCameras();
    if (cameras.empty()) {
      screen.Clear({0, 0, 0, 1});
      fine.reset();
      return;
    }
    const int f = supersampling;
    // Dividing the limit rather than multiplying the sides avoids overflow. A screen too large to
    // enlarge is drawn at its own size, since RenderTarget would throw.
    if (f <= 1 || screen.width() > kMaxImageDimension / f ||
        screen.height() > kMaxImageDimension / f) {
      fine.reset();
      for (SceneCamera* camera : cameras) DrawCamera(*camera, screen, false);
      return;
    }
    if (!fine || fine->width() != screen.width() * f || fine->height() != screen.height() * f)
      fine = std::make_unique<RenderTarget>(screen.width() * f, screen.height() * f);
    if (cameras.size() == 1 && cameras.front()->clearFlags == SceneCamera::ClearFlags::SolidColor) {
      // One view over a plain colour: only what its triangles cover is drawn large.
      const SceneCamera& camera = *cameras.front();
      TriangleBatch batch = Gather(camera, *fine);
      batch.SamplePairs(true);
      screen.Clear(camera.backgroundColor);
      const PixelRect drawn = batch.bounds();
      if (drawn.empty()) return;
      // Rounded outwards to whole screen pixels: with f = 2, columns 5 to 9 give screen columns 2
      // to 5, so 4 to 10 are cleared in the large buffer. Without this, edge pixels would average
      // in leftovers of an earlier frame.
      const PixelRect area{drawn.x0 / f, drawn.y0 / f, (drawn.x1 + f - 1) / f,
                           (drawn.y1 + f - 1) / f};
      fine->Clear(camera.backgroundColor, {area.x0 * f, area.y0 * f, area.x1 * f, area.y1 * f});
      batch.Draw(*fine, workers());
      Downsample(*fine, screen, f, workers(), area);
      return;
    }
    // The first camera decides: if it keeps the existing colours, the large buffer must start from
    // the screen's, not from its own last frame.
    const auto clears = cameras.front()->clearFlags;
    if (clears == SceneCamera::ClearFlags::Depth || clears == SceneCamera::ClearFlags::Nothing)
      Upsample(screen, *fine, f);
    for (SceneCamera* camera : cameras) DrawCamera(*camera, *fine, true);
    Downsample(*fine, screen, f, workers());
  }
};

// Impl's walk keeps to the text renderer made here, so text_ must be built first; the header's
// member order ensures it.
SceneRenderer::SceneRenderer(FontLoader fonts)
    : text_(std::make_unique<TextRenderer>(std::move(fonts))),
      impl_(std::make_unique<Impl>(*text_)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Render(Engine& engine, RenderTarget& target) {
  text_->BeginFrame();
  impl_->Render3D(engine, target);
  DrawList list;
  impl_->walk.Interface(engine, target.width(), target.height(), list);
  list.Draw(target, impl_->workers());
  // Comes after the list is drawn, as recorded quads may point into the cached smaller copies.
  impl_->mips.Trim();
}

void SceneRenderer::SetThreads(int threads) {
  threads = std::max(0, threads);
  if (threads == impl_->threads) return;
  impl_->threads = threads;
  // The next workers() call makes a pool with the new count.
  impl_->pool.reset();
}

void SceneRenderer::SetSupersampling(int factor) {
  // The large buffer needs no reset: Render3D compares its size with the new factor and remakes or
  // drops it.
  impl_->supersampling = std::clamp(factor, 1, 4);
}

void SceneRenderer::TrimMemory() {
  // Assigned in place, not reallocated, because walk holds a pointer to this object.
  impl_->mips = MipCache();
  impl_->fine.reset();
}

Button* SceneRenderer::ButtonAt(Engine& engine, int width, int height, Vec2 pixel) {
  return ButtonOn(InterfaceHit(engine, width, height, pixel));
}

ScreenRenderer::ScreenRenderer(Engine& engine)
    : engine_(engine), renderer_(FontsOf(engine.resources())) {}

Bitmap ScreenRenderer::Capture(int width, int height) {
  RenderTarget target(width, height);
  renderer_.Render(engine_, target);
  return target.ToBitmap(true);
}

bool ScreenRenderer::PressAt(Vec2 screenPoint) {
  const int width = engine_.screenWidth(), height = engine_.screenHeight();
  if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) return false;
  // Flips y from bottom-up to top-down: on a screen 1080 high, y = 1000 becomes 80.
  Button* button = renderer_.ButtonAt(engine_, width, height,
                                      {screenPoint.x, static_cast<float>(height) - screenPoint.y});
  if (!button) return false;
  bool pressed = false;
  Engine::Guard("Button.onClick (" + button->gameObject().name + ")",
                [&] { pressed = button->Press(); });
  return pressed;
}

}  // namespace sp
