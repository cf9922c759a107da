/*
 * Turns the loaded scenes into two streams: triangles for the 3D view, and quads and text for the
 * interface. Begin3D takes a snapshot of cameras, meshes, lights, shadows and particle systems,
 * and Gather then replays that snapshot for one camera at a time, so Begin3D has to come first.
 * The snapshot holds plain pointers to scene objects, which must stay alive until the last Gather
 * that uses it. World-space lights are moved into camera space at the start of a Gather, and the
 * shading of its vertices reads them there. The interface does not use the snapshot: it walks the
 * engine's canvases directly and draws node by node.
 */
#include "engine/render/scene_walk.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/picture/texture.h"
#include "engine/scene3d/lighting.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/text_material.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_layout.h"

namespace sp {
namespace {

using TriangleSink = SceneWalk::TriangleSink;

// Roots count as depth 0 and the test is `>`, so depth 256 is still visited and its children are
// not. This bounds the recursion in ForEachObject.
constexpr int kMaxDepth = 256;  // hierarchy levels drawn
// Multiplied into a graphic's own colour: a component of 0.5 becomes 0.392, and an opaque image
// ends at alpha 0.502.
constexpr Color kDisabledTint{0.784f, 0.784f, 0.784f, 0.502f};

Color Multiply(const Color& a, const Color& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The view borrows the texture's pixel memory, so the texture must outlive it. A buffer shorter
// than width * height * 4 bytes gives an empty view, which callers test before drawing; a 2 by 2
// picture needs 16 bytes.
TexView ViewOf(const Texture& texture) {
  const auto& px = texture.pixels();
  // Both factors are widened before the multiplication, so a large picture cannot overflow int and
  // pass the test by mistake.
  if (px.size() < static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height()) * 4)
    return {};
  return {px.data(), texture.width(), texture.height()};
}

// Every live object of the loaded scenes, parents before children.
void ForEachObject(Engine& engine, const std::function<void(GameObject&)>& fn) {
  // Held in a std::function so that the lambda can call itself. A destroyed object ends its whole
  // branch, not just itself.
  std::function<void(GameObject&, int)> walk = [&](GameObject& o, int depth) {
    if (o.destroyed() || depth > kMaxDepth) return;
    fn(o);
    for (const auto& child : o.children()) walk(*child, depth + 1);
  };
  for (Scene* scene : engine.scenes().loadedScenes())
    for (const auto& root : scene->roots()) walk(*root, 0);
}

// Matches T and types derived from it, in component order. The pointers are borrowed from the
// object, and a disabled component is left out even when its object is active.
template <class T>
std::vector<T*> LiveComponents(const GameObject& object) {
  std::vector<T*> out;
  for (const auto& c : object.components())
    if (c->IsAlive() && c->enabled())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

// ---- 3D ----

// Without lights of the scene's own: one towards the viewer's left shoulder (camera space).
const Vec3 kLightInView = glm::normalize(Vec3(-0.35f, 0.55f, -1.0f));
// With kDiffuse this sums to 1.05 for a surface squarely facing the light, which Shade caps at 1.
// A surface turned away keeps 0.45, so it never goes black from shading alone.
constexpr float kAmbient = 0.45f;
constexpr float kDiffuse = 0.6f;

// A contact shadow lies this far above its ground, under a card resting there.
constexpr float kShadowLift = 0.0003f;

// A light as a frame sees it: in world space while collected, in camera space while drawn.
struct LightDraw {
  Light::Type type;
  Vec3 color;      // times its intensity
  Vec3 position;   // a point light's
  Vec3 direction;  // towards a directional light
  // Collect keeps this at 1e-4 or more, because Shade divides by its square.
  float range;
};

// The mesh and the shadow settings are borrowed, while the matrix is a copy taken when the scene
// was collected.
struct ShadowDraw {
  const Mesh* mesh;
  Mat4 model;
  const ContactShadow* shadow;
};

// Alpha of a soft disc falling from 1 at its centre to 0 at its rim: sliced in nine, it makes a
// soft rectangle with rounded corners.
std::shared_ptr<Texture> MakeShadowTexture() {
  constexpr int n = 64;
  std::vector<uint8_t> rgba(size_t(n) * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance from the pixel's centre to the middle of the picture, in units of the 32-pixel
      // radius. The corners lie beyond the rim and are capped at 1, so their alpha is 0.
      const float r = std::min(1.0f, std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f) * 2 / n);
      // A smoothstep turned upside down: flat at the centre and at the rim, so neither shows an
      // edge. At r = 0.5 it gives 1 - 0.25 * 2 = 0.5.
      const float a = 1 - r * r * (3 - 2 * r);
      // Only alpha is written, the colour staying black from the zero fill. Adding 0.5 rounds to
      // nearest: 0.5 * 255 + 0.5 becomes 128.
      rgba[(size_t(y) * n + x) * 4 + 3] = static_cast<uint8_t>(a * 255 + 0.5f);
    }
  auto texture = std::make_shared<Texture>("ContactShadow", n, n);
  texture->SetPixels(n, n, std::move(rgba));
  return texture;
}

// A camera reduced to what projection needs. Camera space has the eye at the origin, x to the
// right, y up and z growing away from the viewer, so a larger z is farther.
struct View {
  Vec3 position;
  Quat inverseRotation;
  bool orthographic = false;
  float xScale = 1, yScale = 1;  // camera-space x, y to clip space (before the divide)
  float nearPlane = 0.3f, farPlane = 1000;

  Vec3 ToView(const Vec3& world) const { return inverseRotation * (world - position); }
  // Depth goes out as the plain camera-space z, not squeezed into a clip range; the planes travel
  // beside it in TriangleState. In perspective w is z, so the later divide shrinks distant points;
  // in an orthographic view w is 1 and size does not depend on distance.
  Vec4 Project(const Vec3& v) const {
    if (orthographic) return {v.x * xScale, v.y * yScale, v.z, 1};
    return {v.x * xScale, v.y * yScale, v.z, v.z};
  }
  Vec2 ToPixels(const Vec3& v, int width, int height) const {
    const Vec4 c = Project(v);
    const float w = c.w > 1e-6f ? c.w : 1e-6f;
    return {(c.x / w * 0.5f + 0.5f) * width, (0.5f - c.y / w * 0.5f) * height};
  }
};

// Needs a height above zero, as the aspect divides by it. In both projections xScale is yScale
// divided by the aspect, which keeps a square square on a wide target.
View MakeView(const SceneCamera& camera, int width, int height) {
  View view;
  view.position = camera.transform().position();
  view.inverseRotation = glm::inverse(glm::normalize(camera.transform().rotation()));
  view.orthographic = camera.orthographic;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float taller = camera.HeightScale(aspect);
  if (camera.orthographic) {
    // Written as a comparison that fails for NaN too, so a zero, negative or NaN size falls back
    // to the small floor instead of dividing by zero.
    const float size = camera.orthographicSize > 1e-6f ? camera.orthographicSize : 1e-6f;
    view.yScale = 1 / (size * taller);
    view.xScale = 1 / (size * taller * aspect);
  } else {
    // At 180 degrees the tangent below has no usable value, hence the limit of 179. With 60
    // degrees and `taller` at 1, yScale is 1 / tan(30) = 1.732, and on a 16:9 target xScale is
    // 0.974.
    const float fov =
        std::clamp(std::isfinite(camera.fieldOfView) ? camera.fieldOfView : 60.0f, 1.0f, 179.0f);
    const float f = 1 / (std::tan(glm::radians(fov) / 2) * taller);
    view.yScale = f;
    view.xScale = f / aspect;
  }
  // A near plane of zero would let points at the eye through, where w is zero in perspective.
  view.nearPlane =
      std::max(1e-4f, std::isfinite(camera.nearClipPlane) ? camera.nearClipPlane : 0.3f);
  // Keeping the far plane at twice the near plane or more leaves a depth range that is never empty
  // or reversed.
  view.farPlane = std::max(view.nearPlane * 2,
                           std::isfinite(camera.farClipPlane) ? camera.farClipPlane : 1000.0f);
  return view;
}

// One mesh to draw, with its matrix fixed at collection time. The mesh and material pointers are
// borrowed; the texture is shared, so it stays alive with the entry.
struct MeshDraw {
  const Mesh* mesh;
  const Material* material;
  std::shared_ptr<Texture> texture;
  Mat4 model;
  // Used as the sorting key for blended meshes, not for placing vertices.
  Vec3 worldCenter;
  bool castsShadow;
};

// Each list is in hierarchy order, which later decides ties between equal depths.
struct SceneContent {
  std::vector<SceneCamera*> cameras;
  std::vector<MeshDraw> meshes;
  std::vector<ParticleSystem*> particles;
  std::vector<LightDraw> lights;
  std::vector<ShadowDraw> shadows;
};

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

SceneContent Collect(Engine& engine) {
  SceneContent out;
  ForEachObject(engine, [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (SceneCamera* camera : LiveComponents<SceneCamera>(o)) out.cameras.push_back(camera);
    for (ParticleSystem* system : LiveComponents<ParticleSystem>(o))
      if (system->particleCount() > 0) out.particles.push_back(system);
    for (Light* light : LiveComponents<Light>(o)) {
      // Intensity is folded in once here, so shading needs a single multiplication. The colour's
      // alpha plays no part.
      const Vec3 color = Vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
      // A light shines along its object's local z axis. The reverse is stored, because shading
      // wants the direction from a surface to the light.
      const Vec3 travel = o.transform.rotation() * Vec3(0, 0, 1);
      // One NaN or infinite light would spoil the sum at every vertex it touches, so such a light
      // is dropped whole.
      if (Finite(color) && Finite(travel) && std::isfinite(light->range))
        out.lights.push_back(
            {light->type, color, o.transform.position(), -travel, std::max(1e-4f, light->range)});
    }
    auto* filter = o.GetComponent<MeshFilter>();
    auto* renderer = o.GetComponent<MeshRenderer>();
    // Everything below needs a mesh with an enabled renderer, so a ContactShadow on an object
    // without them draws nothing.
    if (!filter || !renderer || !renderer->enabled() || !filter->mesh) return;
    // Static because its address is kept in MeshDraw and is read after this function has returned.
    static const Material kDefault{"Default", {1, 1, 1, 1}, nullptr, 0, 32};
    const Material* material = renderer->material ? renderer->material.get() : &kDefault;
    const Mat4 model = o.transform.localToWorld();
    // Gathered before the mesh entry, whose castsShadow flag depends on whether any live one was
    // found. An object with several gets a ShadowDraw for each.
    const auto shadows = LiveComponents<ContactShadow>(o);
    for (ContactShadow* shadow : shadows)
      out.shadows.push_back({filter->mesh.get(), model, shadow});
    out.meshes.push_back({filter->mesh.get(), material, material->mainTexture, model,
                          Vec3(model * Vec4(filter->mesh->bounds().center, 1)), !shadows.empty()});
  });
  return out;
}

}  // namespace

// State shared between the calls of a frame. Gather changes viewLights and Interface changes
// textScale, even though the public methods are const.
struct SceneWalk::Impl {
  Impl(TextRenderer& t, MipCache* m) : text(t), mips(m) {}
  TextRenderer& text;
  MipCache* mips;
  SceneContent content;
  // The cameras of `content` split by target and sorted by depth; the pointers are the same ones.
  std::vector<SceneCamera*> toTextures, toScreen;
  float textScale = 1;  // the host's, for the interface being drawn

  // The lights of the view being drawn, in camera space.
  std::vector<LightDraw> viewLights;
  // Built once for this walk and reused for every shadow, so the nine-slice shares one picture.
  std::shared_ptr<Texture> shadowTexture = MakeShadowTexture();

  // Has to run before a mesh is shaded for a new camera. It works on copies, so `content` keeps
  // its world-space lights for the next camera.
  void TakeLights(const View& view) {
    viewLights.clear();
    for (LightDraw light : content.lights) {
      light.position = view.ToView(light.position);
      // A direction is turned but not moved, unlike the position above: the camera's place does
      // not change where a distant light comes from.
      light.direction = glm::normalize(view.inverseRotation * light.direction);
      viewLights.push_back(light);
    }
  }

  // A vertex's colour (before its mesh colour) at camera-space point `p` with normal `n`.
  Vec4 Shade(const View& view, const Material& m, const Vec3& n, const Vec3& p) const {
    const Color& mc = m.color;
    // The eye is the origin of camera space, so -p points at it. Orthographic rays are parallel,
    // so one direction serves every vertex.
    const Vec3 toEye = view.orthographic ? Vec3(0, 0, -1) : glm::normalize(-p);
    // A non-finite specular or shininess turns the highlight off instead of spreading NaN into the
    // colour.
    const bool glossy = m.specular > 0 && std::isfinite(m.specular) && std::isfinite(m.shininess);
    // Blinn-Phong: the highlight peaks where the normal lies halfway between light and eye. With
    // the light exactly opposite the eye the sum has no length, and the result is 0 rather than a
    // division by zero.
    auto highlight = [&](const Vec3& toLight) {
      const Vec3 half = toLight + toEye;
      const float len = glm::length(half);
      if (!(len > 1e-6f)) return 0.0f;
      return m.specular * std::pow(std::max(0.0f, glm::dot(n, half / len)), m.shininess);
    };
    // No light reached this view, so the fixed one is used. A face squarely towards it gets min(1,
    // 0.45 + 0.6) = 1; one at a right angle gets 0.45. The gloss is added as white, untouched by
    // the material's colour.
    if (viewLights.empty()) {
      const float lambert = glm::dot(n, kLightInView);
      const float shade = std::min(1.0f, kAmbient + kDiffuse * std::max(0.0f, lambert));
      const float gloss = glossy && lambert > 0 ? highlight(kLightInView) : 0;
      return {mc.r * shade + gloss, mc.g * shade + gloss, mc.b * shade + gloss, mc.a};
    }
    Vec3 diffuse(0), specular(0);
    for (const LightDraw& light : viewLights) {
      // Ambient light has neither direction nor distance and adds no highlight. A scene with just
      // an ambient light still counts as lit, so the fixed light above stays off.
      if (light.type == Light::Type::Ambient) {
        diffuse += light.color;
        continue;
      }
      Vec3 toLight = light.direction;
      float reach = 1;
      if (light.type == Light::Type::Point) {
        const Vec3 d = light.position - p;
        const float dist = glm::length(d);
        // A vertex at the light's own position has no direction to it, so the light is skipped
        // there. The negated test catches NaN as well.
        if (!(dist > 1e-6f)) continue;
        toLight = d / dist;
        // Falls smoothly to nothing at the range: at half of it, 1 - 0.25 = 0.75, squared 0.5625.
        // Beyond the range the max keeps it at 0, where squaring a negative would brighten again.
        const float f = std::max(0.0f, 1 - (dist * dist) / (light.range * light.range));
        reach = f * f;
      }
      const float lambert = glm::dot(n, toLight);
      // Leaving here for surfaces facing away also keeps highlights off their dark side.
      if (lambert <= 0 || reach <= 0) continue;
      diffuse += light.color * (lambert * reach);
      if (glossy) specular += light.color * (highlight(toLight) * reach);
    }
    // The sum is not capped here, so several strong lights can push a component above 1. Lighting
    // leaves alpha as the material has it.
    return {mc.r * diffuse.r + specular.r, mc.g * diffuse.g + specular.g,
            mc.b * diffuse.b + specular.b, mc.a};
  }

  // The soft patch under a shadow's mesh: its outline seen from above, sliced in nine over the
  // soft disc so that the corners are round and the sides straight.
  void DrawShadow(const TriangleSink& add, const View& view, const ShadowDraw& draw) {
    const ContactShadow& s = *draw.shadow;
    const Bounds& b = draw.mesh->bounds();
    // An opacity of zero, below zero or NaN fails this test, so there is nothing to draw.
    if (!(s.opacity > 0) || !std::isfinite(s.groundHeight) || !std::isfinite(s.softness)) return;
    if (!view.orthographic && view.position.y <= s.groundHeight) return;  // seen from below
    Vec3 corners[8];
    // Bits 0, 1 and 2 of i choose the side on x, y and z: i = 5 is +x, -y, +z. The whole shadow is
    // dropped if a corner comes out non-finite.
    for (int i = 0; i < 8; ++i) {
      const Vec3 local =
          b.center + b.extents() * Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
      corners[i] = Vec3(draw.model * Vec4(local, 1));
      if (!Finite(corners[i])) return;
    }
    const Vec3 centre = Vec3(draw.model * Vec4(b.center, 1));
    // The outline turns with the mesh: along whichever of its axes lies flattest.
    Vec2 u(1, 0);
    float longest = 0;
    // Picks the axis with the largest horizontal share, 1 when level and 0 when upright. A later
    // axis must win by more than 0.001, so a box standing level keeps its x axis instead of
    // flickering between x and z.
    for (int axis = 0; axis < 3; ++axis) {
      const Vec3 a = Vec3(draw.model[axis]);
      const Vec2 flat(a.x, a.z);
      const float len = glm::length(flat) / std::max(1e-6f, glm::length(a));
      if (len > longest + 1e-3f && glm::length(flat) > 1e-6f) {
        longest = len;
        u = glm::normalize(flat);
      }
    }
    // The second axis of the outline, `u` turned by a right angle on the ground plane.
    const Vec2 w(-u.y, u.x);
    float hu = 0, hw = 0, lowest = corners[0].y;
    for (const Vec3& c : corners) {
      const Vec2 d(c.x - centre.x, c.z - centre.z);
      // The half sizes come from all eight corners, so a tilted box gets the full width of its
      // outline seen from above.
      hu = std::max(hu, std::abs(glm::dot(d, u)));
      hw = std::max(hw, std::abs(glm::dot(d, w)));
      lowest = std::min(lowest, c.y);
    }
    // A mesh dipping below the ground counts as touching it.
    const float height = std::max(0.0f, lowest - s.groundHeight);
    // With fadeHeight 0.2 and a height of 0.05 this is 0.75. Without a fade height the shadow
    // shows at contact and vanishes as soon as the mesh is lifted.
    const float fade = s.fadeHeight > 0 ? std::clamp(1 - height / s.fadeHeight, 0.0f, 1.0f)
                       : height > 0     ? 0
                                        : 1;
    const float alpha = std::min(1.0f, s.opacity) * fade * fade;
    if (alpha <= 0) return;
    // The edge widens as the mesh rises, up to four times the softness. At fade 0.75 the factor is
    // 1.75, while the squared fade has already cut the opacity to 0.5625.
    const float blur = std::max(1e-4f, s.softness) * (1 + 3 * (1 - fade));
    // Cuts from rim to rim: hu = 1 and blur = 0.2 give -1.2, -0.8, 0.8, 1.2. When the blur is
    // wider than the mesh, the inner two meet at 0 and the middle slice collapses instead of
    // crossing over.
    const float us[4] = {-(hu + blur), -std::max(0.0f, hu - blur), std::max(0.0f, hu - blur),
                         hu + blur};
    const float ws[4] = {-(hw + blur), -std::max(0.0f, hw - blur), std::max(0.0f, hw - blur),
                         hw + blur};
    // Both inner cuts read the middle of the disc, so the central slices stretch one row or column
    // and only the outer ones carry the falloff.
    constexpr float kSlice[4] = {0, 0.5f, 0.5f, 1};
    TriangleState state;
    state.nearPlane = view.nearPlane;
    state.farPlane = view.farPlane;
    state.blend = true;
    // The patch must not hide a caster drawn afterwards, so it leaves the depth buffer alone.
    state.depthWrite = false;
    if (mips) state.mips = mips->Chain(shadowTexture);
    state.texture = !state.mips.empty() ? state.mips[0] : ViewOf(*shadowTexture);
    state.picture = shadowTexture;
    ClipVertex grid[4][4];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const Vec2 at = Vec2(centre.x, centre.z) + u * us[i] + w * ws[j];
        // The ground plane is x and z, so the second component of `at` becomes the world z.
        const Vec3 world(at.x, s.groundHeight + kShadowLift, at.y);
        grid[j][i] = {view.Project(view.ToView(world)), {kSlice[i], kSlice[j]}, {0, 0, 0, alpha}};
      }
    // Sixteen grid points make nine quads, or eighteen triangles; the two halves of a quad share
    // the diagonal from [j][i] to [j + 1][i + 1].
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        add(grid[j][i], grid[j][i + 1], grid[j + 1][i + 1], state);
        add(grid[j][i], grid[j + 1][i + 1], grid[j + 1][i], state);
      }
  }

  // `blend` comes from Gather, which sorts meshes by material alpha; here it sets the blending and
  // whether depth is written.
  void DrawMesh(const TriangleSink& add, const View& view, const MeshDraw& draw, bool blend) {
    const Mesh& mesh = *draw.mesh;
    const auto& vertices = mesh.vertices();
    const auto& triangles = mesh.triangles();
    if (vertices.empty() || triangles.size() < 3) return;
    const auto& uv = mesh.uv();
    const auto& normals = mesh.normals();
    const auto& colors = mesh.colors();
    // An attribute list counts only when it has one entry per vertex. A list of another length is
    // ignored as a whole, so no index can run past its end.
    const bool hasUv = uv.size() == vertices.size();
    const bool hasNormals = normals.size() == vertices.size();
    const bool hasColors = colors.size() == vertices.size();
    // The inverse transpose keeps normals at right angles to their surface under uneven scale:
    // stretching x by 2 must halve a normal's x, not double it.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(draw.model)));
    const glm::mat3 viewRotation = glm::mat3_cast(view.inverseRotation);

    // Transformed once per vertex and then shared by the triangles that use it, and also read for
    // culling and shading.
    std::vector<Vec3> viewPos(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
      viewPos[i] = view.ToView(Vec3(draw.model * Vec4(vertices[i], 1)));

    TriangleState state;
    state.nearPlane = view.nearPlane;
    state.farPlane = view.farPlane;
    state.blend = blend;
    // Blended surfaces leave depth untouched, so one drawn later behind or across them can still
    // show through.
    state.depthWrite = !blend;
    if (draw.texture && hasUv) {
      // The software renderer picks the level per run of pixels from the whole chain.
      if (mips) state.mips = mips->Chain(draw.texture);
      // An empty chain falls back to the full picture, as does a renderer without `mips`.
      state.texture = !state.mips.empty() ? state.mips[0] : ViewOf(*draw.texture);
      state.picture = draw.texture;
    }
    // The bound leaves out an incomplete triangle at the end of the list.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const int idx[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
      bool valid = true;
      // Checked before any lookup; a triangle with one index out of range is skipped and the rest
      // of the mesh is still drawn.
      for (int i : idx) valid = valid && i >= 0 && static_cast<size_t>(i) < vertices.size();
      if (!valid) continue;
      Vec3 faceView =
          glm::cross(viewPos[idx[1]] - viewPos[idx[0]], viewPos[idx[2]] - viewPos[idx[0]]);
      // The front is the side the normals point to (or, without normals, the winding's): the
      // back of a triangle is not drawn, so closed shapes cost their visible half.
      if (hasNormals) {
        const Vec3 n =
            viewRotation * (normalMatrix * (normals[idx[0]] + normals[idx[1]] + normals[idx[2]]));
        // The cross product's sign depends on the winding. Turning it to agree with the summed
        // normals makes the test below independent of the order in which the corners are listed.
        if (glm::dot(n, faceView) < 0) faceView = -faceView;
      }
      // In perspective the front faces the eye when its normal points against the ray to the
      // triangle, and any corner gives the same sign because they share a plane. Orthographic rays
      // all run along z, so the sign of z is enough. Edge-on triangles are dropped too.
      if (!view.orthographic ? glm::dot(faceView, viewPos[idx[0]]) >= 0 : faceView.z >= 0) continue;
      ClipVertex corners[3];
      for (int k = 0; k < 3; ++k) {
        const int i = idx[k];
        Vec3 n = hasNormals ? viewRotation * (normalMatrix * normals[i]) : faceView;
        const float len = glm::length(n);
        // A normal without usable length is replaced by one facing the viewer, which avoids
        // dividing by zero.
        n = len > 1e-12f ? n / len : Vec3(0, 0, -1);
        if (!hasNormals && glm::dot(n, viewPos[i]) > 0) n = -n;
        Vec4 color = Shade(view, *draw.material, n, viewPos[i]);
        // Applied after lighting, so a vertex colour tints the highlight as well and scales the
        // alpha.
        if (hasColors) color *= Vec4(colors[i].r, colors[i].g, colors[i].b, colors[i].a);
        corners[k] = {view.Project(viewPos[i]), hasUv ? uv[i] : Vec2(0, 0), color};
      }
      add(corners[0], corners[1], corners[2], state);
    }
  }

  // Each particle becomes a square in the plane of the view, so it faces the camera from anywhere.
  // They are drawn in the system's own order, without sorting.
  void DrawParticles(const TriangleSink& add, const View& view, const ParticleSystem& system) {
    TriangleState state;
    state.nearPlane = view.nearPlane;
    state.farPlane = view.farPlane;
    state.blend = true;
    state.depthWrite = false;
    for (const Particle& p : system.particles()) {
      const Vec3 c = view.ToView(p.position);
      // Judged by the centre, so a particle crossing the near plane disappears whole; those behind
      // the camera go the same way.
      if (c.z < view.nearPlane || !std::isfinite(p.size) || p.size <= 0) continue;
      const float half = p.size * 0.5f;
      const float angle = glm::radians(p.rotation);
      // Half-length axes turned around the view direction: size 2 at 90 degrees gives ax = (0, 1,
      // 0) and ay = (-1, 0, 0).
      const Vec3 ax = Vec3(std::cos(angle), std::sin(angle), 0) * half;
      const Vec3 ay = Vec3(-std::sin(angle), std::cos(angle), 0) * half;
      const Vec4 color{p.color.r, p.color.g, p.color.b, p.color.a};
      const ClipVertex v0{view.Project(c - ax - ay), {0, 0}, color};
      const ClipVertex v1{view.Project(c + ax - ay), {1, 0}, color};
      const ClipVertex v2{view.Project(c + ax + ay), {1, 1}, color};
      const ClipVertex v3{view.Project(c - ax + ay), {0, 1}, color};
      add(v0, v1, v2, state);
      add(v0, v2, v3, state);
    }
  }

  void Gather(const SceneCamera& camera, int width, int height, const TriangleSink& add) {
    const View view = MakeView(camera, width, height);
    TakeLights(view);
    // Pointers into content.meshes, which must not grow while they are in use.
    std::vector<const MeshDraw*> blended, casters;
    for (const MeshDraw& draw : content.meshes) {
      // Translucency is tested before casting, so a translucent caster goes into the blended group
      // although its shadow is still drawn.
      if (draw.material->color.a < 0.999f)
        blended.push_back(&draw);
      else if (draw.castsShadow)
        casters.push_back(&draw);
      else
        DrawMesh(add, view, draw, false);
    }
    // Shadows fall on the ground drawn so far; what casts them comes after, so that a corner
    // dipping below its ground (a tumbling die) stays in front of its own shadow.
    for (const ShadowDraw& shadow : content.shadows) DrawShadow(add, view, shadow);
    for (const MeshDraw* draw : casters) DrawMesh(add, view, *draw, false);
    // Farthest centre first. The order is per mesh, not per triangle, and the stable sort keeps
    // hierarchy order at equal depth so overlapping meshes do not swap between frames.
    std::stable_sort(blended.begin(), blended.end(), [&](const MeshDraw* a, const MeshDraw* b) {
      return view.ToView(a->worldCenter).z > view.ToView(b->worldCenter).z;
    });
    for (const MeshDraw* draw : blended) DrawMesh(add, view, *draw, true);
    // Drawn last and not sorted against the blended meshes.
    for (const ParticleSystem* system : content.particles) DrawParticles(add, view, *system);
  }

  // ---- interface ----

  void DrawImage(DrawList& list, const UiNode& node, const Image& image, const Color& tint) {
    Vec2 min = node.min, max = node.max;
    QuadPaint paint;
    paint.tint = tint;
    // Without a sprite the quad stays a flat colour over the whole rectangle.
    if (image.sprite) {
      const Texture& sprite = *image.sprite;
      // Shrinks the rectangle around its centre to the sprite's shape. A square sprite in a 200 by
      // 100 box has w = 100, so min.x moves in by 50 and the sides stay empty.
      if (image.preserveAspect && sprite.height() > 0) {
        const float aspect =
            static_cast<float>(sprite.width()) / static_cast<float>(sprite.height());
        const Vec2 size = max - min;
        if (size.y > 0 && size.x / size.y > aspect) {
          const float w = size.y * aspect;
          min.x += (size.x - w) / 2;
          max.x = min.x + w;
        } else if (aspect > 0) {
          const float h = size.x / aspect;
          min.y += (size.y - h) / 2;
          max.y = min.y + h;
        }
      }
      // Width on the target in pixels, after the fit above. Showing a sprite 200 pixels wide at 50
      // asks for the level at 0.25.
      const float shown = (max.x - min.x) * node.pixelScale();
      paint.texture = sprite.width() <= 0 ? TexView{}
                      : mips              ? mips->Level(image.sprite, shown / sprite.width())
                                          : ViewOf(sprite);
      paint.picture = image.sprite;
      // A sprite that yields no pixels draws nothing, rather than a flat block in its tint.
      if (!paint.texture) return;
    }
    const float fill =
        std::isfinite(image.fillAmount) ? std::clamp(image.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0) return;
    // Quad and picture are cut by the same fraction, so the picture is cropped and not squeezed:
    // 0.25 of a 200 wide image is 50 wide and shows u from 0 to 0.25.
    if (fill < 1) {
      max.x = min.x + (max.x - min.x) * fill;
      paint.uvMax.x = fill;
    }
    list.Quad(node.toPixels, min, max, paint);
  }

  void DrawRawImage(DrawList& list, const UiNode& node, const RawImage& image, const Color& tint) {
    QuadPaint paint;
    paint.tint = tint;
    if (image.texture) {
      const float shown = (node.max.x - node.min.x) * node.pixelScale();
      // Source pixels actually shown: half of a 256 wide picture is 128. The absolute value allows
      // a mirrored rectangle, and the floor keeps a zero width from dividing by zero.
      const float width = image.texture->width() * std::max(1e-6f, std::abs(image.uvRect.width));
      paint.texture = mips ? mips->Level(image.texture, shown / width) : ViewOf(*image.texture);
      paint.picture = image.texture;
      if (!paint.texture) return;
      paint.uvMin = {image.uvRect.x, image.uvRect.y};
      paint.uvMax = {image.uvRect.x + image.uvRect.width, image.uvRect.y + image.uvRect.height};
    }
    list.Quad(node.toPixels, node.min, node.max, paint);
  }

  void DrawText(DrawList& list, const UiNode& node, const std::string& content, bool markup,
                const std::string& family, float fontSize, TextAlign alignment, bool rightToLeft,
                Color color, const TextMaterial* material) {
    if (content.empty() || node.alpha <= 0 || !text.available()) return;
    // Goes into the base style, so a colour tag in the text replaces it and is not multiplied by
    // the face colour.
    if (material) color = Multiply(color, material->faceColor);
    // The node's alpha is left out here and applied once as a tint when drawing.
    const TextStyle base{false, false, color, std::isfinite(fontSize) ? fontSize : 48};
    const RichText rich = ParseRichText(content, markup, base);
    float scale = node.pixelScale();
    // Box of the transformed rectangle in target pixels. Glyphs are placed upright, so a rotated
    // node has its text laid out in the upright box around it.
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (Vec2 corner :
         {node.min, Vec2(node.max.x, node.min.y), node.max, Vec2(node.min.x, node.max.y)}) {
      const Vec2 p = node.toPixels.Apply(corner);
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    const float boxWidth = std::max(0.0f, x1 - x0);
    if (textScale > 1)
      scale = text.GrownScale(rich, family, scale, boxWidth, y1 - y0, alignment, rightToLeft,
                              textScale);
    const TextLayout layout = text.Layout(rich, family, scale, boxWidth, alignment, rightToLeft);
    // Text taller than the box overhangs equally above and below: 60 in a box of 40 starts 10
    // above it.
    const float top = y0 + (y1 - y0 - layout.height) / 2;
    if (material && material->underlayColor.a > 0) {
      const Color under{material->underlayColor.r, material->underlayColor.g,
                        material->underlayColor.b, material->underlayColor.a * node.alpha};
      // Distance of the underlay from the letters. At 50 pixels it is 2 with no dilation and 8 at
      // full dilation, never below one pixel.
      const float reach =
          std::max(1.0f, base.size * scale * 0.04f *
                             (1 + 3 * std::clamp(material->underlayDilate, 0.0f, 1.0f)));
      const float soft = std::clamp(material->underlaySoftness, 0.0f, 1.0f);
      const Color ring{under.r, under.g, under.b, under.a * (1 - 0.6f * soft)};
      // Eight copies, 45 degrees apart, form an outline. They are drawn before the face so that
      // the face covers their middle, in one colour whatever colours the tags ask for.
      for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 3.14159265f / 4;
        text.Draw(list, rich, layout, family, scale, x0 + std::cos(a) * reach,
                  top + std::sin(a) * reach, ring, true);
      }
    }
    text.Draw(list, rich, layout, family, scale, x0, top, {1, 1, 1, node.alpha}, false);
  }

  // For a node 40 high the track is 10 thick and the knob 32. The knob is centred on the value, so
  // at either end half of it reaches past the track.
  void DrawDefaultSlider(DrawList& list, const UiNode& node, const Slider& slider) {
    const Vec2 size = node.max - node.min;
    const float mid = (node.min.y + node.max.y) / 2, thick = std::max(4.0f, size.y * 0.25f);
    QuadPaint track;
    track.tint = {0.82f, 0.85f, 0.9f, node.alpha};
    list.Quad(node.toPixels, {node.min.x, mid - thick / 2}, {node.max.x, mid + thick / 2}, track);
    const float t = slider.normalizedValue();
    QuadPaint fill;
    fill.tint = {0.16f, 0.45f, 0.9f, node.alpha};
    list.Quad(node.toPixels, {node.min.x, mid - thick / 2},
              {node.min.x + size.x * t, mid + thick / 2}, fill);
    const float knob = std::max(thick * 2, size.y * 0.8f);
    const float cx = node.min.x + size.x * t;
    QuadPaint handle;
    handle.tint = {1, 1, 1, node.alpha};
    list.Quad(node.toPixels, {cx - knob / 2, mid - knob / 2}, {cx + knob / 2, mid + knob / 2},
              handle);
  }

  void DrawNode(DrawList& list, const UiNode& node) {
    if (node.alpha <= 0) return;
    GameObject& o = *node.object;
    const Button* button = o.GetComponent<Button>();
    // Either the button's own flag or the node's can refuse input. A disabled Button component
    // does not grey anything.
    const bool greyed =
        button && button->enabled() && (!button->interactable || !node.interactable);
    const LabelMaterial* labelMaterial = o.GetComponent<LabelMaterial>();
    bool drewGraphic = false;
    // Components draw in their order on the object, so a later one covers an earlier one. The grey
    // tint reaches the images on this same object; labels keep their colour.
    for (const auto& c : o.components()) {
      if (!c->IsAlive() || !c->enabled()) continue;
      Component* component = c.get();
      if (auto* image = dynamic_cast<Image*>(component)) {
        Color tint = greyed ? Multiply(image->color, kDisabledTint) : image->color;
        tint.a *= node.alpha;
        DrawImage(list, node, *image, tint);
        drewGraphic = true;
      } else if (auto* raw = dynamic_cast<RawImage*>(component)) {
        Color tint = greyed ? Multiply(raw->color, kDisabledTint) : raw->color;
        tint.a *= node.alpha;
        DrawRawImage(list, node, *raw, tint);
        drewGraphic = true;
      } else if (auto* label = dynamic_cast<RichTextLabel*>(component)) {
        const TextMaterial* material =
            labelMaterial && labelMaterial->material() ? labelMaterial->material().get() : nullptr;
        DrawText(list, node, label->text, label->richText, label->font, label->fontSize,
                 label->alignment, label->isRightToLeftText, label->color, material);
      } else if (auto* plain = dynamic_cast<PlainTextLabel*>(component)) {
        DrawText(list, node, plain->text, false, "DejaVuSans", plain->fontSize, TextAlign::Center,
                 false, plain->color, nullptr);
      }
    }
    // A slider with its own graphic, or with an Image among its children, already has a look; the
    // plain bar is for one that would otherwise be invisible.
    if (const Slider* slider = o.GetComponent<Slider>();
        slider && slider->enabled() && !drewGraphic && !o.GetComponentInChildren<Image>())
      DrawDefaultSlider(list, node, *slider);
  }
};

SceneWalk::SceneWalk(TextRenderer& text, MipCache* mips)
    : impl_(std::make_unique<Impl>(text, mips)) {}

SceneWalk::~SceneWalk() = default;

// Replaces the previous snapshot, including the camera lists, so references returned by the two
// getters then show the new frame.
void SceneWalk::Begin3D(Engine& engine) {
  impl_->content = Collect(engine);
  impl_->toTextures.clear();
  impl_->toScreen.clear();
  for (SceneCamera* camera : impl_->content.cameras)
    (camera->targetTexture ? impl_->toTextures : impl_->toScreen).push_back(camera);
  // Lower depth draws first. Stable sorting leaves cameras of equal depth in hierarchy order.
  auto byDepth = [](const SceneCamera* a, const SceneCamera* b) { return a->depth < b->depth; };
  std::stable_sort(impl_->toTextures.begin(), impl_->toTextures.end(), byDepth);
  std::stable_sort(impl_->toScreen.begin(), impl_->toScreen.end(), byDepth);
}

const std::vector<SceneCamera*>& SceneWalk::textureCameras() const {
  return impl_->toTextures;
}

const std::vector<SceneCamera*>& SceneWalk::screenCameras() const {
  return impl_->toScreen;
}

// Const, yet it rewrites the shared camera-space lights, so two calls on one SceneWalk must not
// run at the same time.
void SceneWalk::Gather(const SceneCamera& camera, int width, int height,
                       const TriangleSink& add) const {
  impl_->Gather(camera, width, height, add);
}

void SceneWalk::Interface(Engine& engine, int width, int height, DrawList& list) const {
  // Set before the walk, because DrawText reads it for every label.
  impl_->textScale = engine.textScale();
  WalkInterface(engine, width, height, [&](const UiNode& node) { impl_->DrawNode(list, node); });
}

Color SceneWalk::SkyRow(const Color& c, float rowFromTop01) {
  // The middle row gives exactly 1, the plain background colour. A component of 0.9 would be 1.125
  // at the top and is capped at 1.
  const float t = 1.25f - 0.5f * rowFromTop01;
  return {std::min(1.0f, c.r * t), std::min(1.0f, c.g * t), std::min(1.0f, c.b * t), 1};
}

}  // namespace sp
