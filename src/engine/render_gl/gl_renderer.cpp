/*
 * Draws a frame with OpenGL ES 3: first the cameras that render into textures, then the screen
 * cameras, then the interface on top. Triangles collect in one vertex list that shares a single
 * draw state; a change of state, a full glyph atlas or the end of a view sends the list to GL.
 * Pictures, render targets and glyph masks are uploaded on first use and kept between frames,
 * keyed by address. The GL objects belong to the context that was current when they were made, so
 * each frame checks that context before touching them.
 */
#include "engine/render_gl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/image.h"
#include "engine/picture/texture.h"
#include "engine/render/scene_walk.h"
#include "engine/scene3d/scene_camera.h"

namespace sp {
namespace {

// Both depth formulas map the near plane to -1 and the far plane to 1. With n = 1 and f = 3 the
// perspective one gives -1 at z = 1 and 3 at z = 3, which a w equal to the depth divides to -1 and
// 1; the orthographic one gives -1 and 1 directly, for a w of 1.
constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
// 0: already in clip space (the interface); 1: a perspective view, 2: an orthographic one, whose
// z is the depth in front of the camera.
uniform int uSpace;
uniform vec2 uDepthRange;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  if (uSpace == 0) {
    gl_Position = vec4(aPosition.xy, 0.0, 1.0);
    return;
  }
  float n = uDepthRange.x, f = uDepthRange.y;
  float z = uSpace == 1 ? ((f + n) * aPosition.z - 2.0 * f * n) / (f - n)
                        : (2.0 * aPosition.z - f - n) / (f - n);
  gl_Position = vec4(aPosition.xy, z, aPosition.w);
}
)";

// A coverage mask scales only alpha, so a glyph keeps its tint up to its soft edge. The cutout
// discards a fragment rather than making it transparent, because a transparent one would still
// write depth and hide what is drawn behind it later.
constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D uTexture;
uniform int uTextureMode;  // 0: none, 1: a picture, 2: a coverage mask in red
uniform bool uFlipV;       // pictures are uploaded top row first; v points up
uniform bool uCutout;      // opaque drawing: below half alpha dropped, the rest opaque
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() {
  // Lit colours may pass 1; clamped before the picture, as the software renderer does.
  vec4 c = clamp(vColor, 0.0, 1.0);
  if (uTextureMode == 1)
    c *= texture(uTexture, uFlipV ? vec2(vUv.x, 1.0 - vUv.y) : vUv);
  else if (uTextureMode == 2)
    c.a *= texture(uTexture, vUv).r;
  if (uCutout) {
    if (c.a < 0.5) discard;
    c.a = 1.0;
  }
  outColor = c;
}
)";

constexpr int kAtlasSize = 1024;

// The next smaller level of an RGBA picture: each pixel the mean of the 2 x 2 it covers (the last
// row or column repeated on an odd side). Made here rather than by glGenerateMipmap, which a
// software GPU first compiles a program for, for a picture of each kind of size (100 ms in all).
std::vector<uint8_t> HalfLevel(const uint8_t* from, int w, int h, int& nw, int& nh) {
  // Halving rounds down, as GL expects of mipmap levels, and a side stops at 1: 5 x 1 gives 2 x 1,
  // then 1 x 1.
  nw = std::max(1, w / 2);
  nh = std::max(1, h / 2);
  std::vector<uint8_t> out(size_t(nw) * size_t(nh) * 4);
  for (int y = 0; y < nh; ++y) {
    // The clamp takes effect when the picture is one row high: r0 and r1 are then the same row,
    // and the mean is taken over the two columns alone. The columns below work the same way.
    const uint8_t* r0 = from + size_t(std::min(2 * y, h - 1)) * size_t(w) * 4;
    const uint8_t* r1 = from + size_t(std::min(2 * y + 1, h - 1)) * size_t(w) * 4;
    uint8_t* to = out.data() + size_t(y) * size_t(nw) * 4;
    for (int x = 0; x < nw; ++x) {
      const size_t a = size_t(std::min(2 * x, w - 1)) * 4,
                   b = size_t(std::min(2 * x + 1, w - 1)) * 4;
      // The sum is made in int, so four bytes cannot overflow, and the + 2 rounds to nearest: 0,
      // 0, 1, 1 gives (2 + 2) / 4 = 1, and four times 255 stays 255.
      for (size_t c = 0; c < 4; ++c)
        to[size_t(x) * 4 + c] = uint8_t((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
    }
  }
  return out;
}

// Ten floats without padding, 40 bytes. Make describes this layout to GL by offsetof, and
// InCurrentContext recognises its vertex array by this size as the stride, so a new field needs an
// attribute in Make and in the vertex shader.
struct Vertex {
  float position[4];
  float uv[2];
  float color[4];
};

// Everything a run of triangles shares; a change of any of it ends the run.
struct DrawState {
  // The defaults are what the interface and the sky start from: clip-space positions and no depth.
  // A new member takes part in the comparison by itself, but Flush must also be taught to send it
  // to GL.
  GLuint texture = 0;
  int textureMode = 0;
  bool flipV = true;
  bool cutout = false;
  bool blend = true;
  bool depthTest = false;
  bool depthWrite = false;
  int space = 0;
  // Used by the shader only for camera views. Interface draws leave both at their defaults, so
  // they never split a run there.
  float nearPlane = 0.3f, farPlane = 1000;
  friend bool operator==(const DrawState&, const DrawState&) = default;
};

// Returns 0 after logging GL's message when the source does not compile; Make takes 0 as failure.
GLuint Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    LogError(std::string("GlRenderer: shader: ") + log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// The GL side of the renderer. Constructing it makes no GL objects; Make does that on the first
// frame, when a context is known to be current.
struct GlRenderer::Gpu {
  explicit Gpu(TextRenderer& text) : walk(text, nullptr) {}

  SceneWalk walk;
  bool made = false;
  // Keeps a shader that does not build from being compiled and logged again every frame. Only
  // Forget clears it.
  bool failed = false;
  GLuint program = 0, vao = 0, vbo = 0;
  GLint uSpace = -1, uDepthRange = -1, uTexture = -1, uTextureMode = -1, uFlipV = -1, uCutout = -1;
  // Bytes of storage the vertex buffer has now; it must be 0 whenever the buffer is new, or Flush
  // would write into storage that was never allocated.
  size_t vboBytes = 0;

  struct Picture {
    // The map's key is a bare address, which a new texture can take over once the old one is
    // freed. Comparing this pointer tells the two apart without keeping the texture alive.
    std::weak_ptr<Texture> source;
    GLuint name = 0;
    uint64_t version = 0;
    int width = 0, height = 0;
    // Fixed when the storage is allocated, so that later renewals refill the smaller levels
    // exactly when the filter reads them.
    bool mipmaps = false;
  };
  std::unordered_map<const Texture*, Picture> pictures;

  struct Target {
    std::weak_ptr<RenderTexture> source;
    GLuint framebuffer = 0, color = 0, depth = 0;
    int width = 0, height = 0;
  };
  std::unordered_map<const RenderTexture*, Target> targets;

  // Glyph masks, packed in rows.
  GLuint atlas = 0;
  // A value the renderer's generation does not start from, so the first glyph after a start or a
  // Forget always resets the shelves.
  uint64_t atlasGeneration = ~uint64_t{0};
  // The next free column, the top of the current row and the height of its tallest mask so far.
  int shelfX = 0, shelfY = 0, shelfHeight = 0;
  struct Slot {
    int x, y;
  };
  // By the address of the mask's bytes, which identifies a glyph only while the generation stays
  // the same.
  std::unordered_map<const uint8_t*, Slot> glyphs;

  // The run not yet drawn. All of it belongs to `current`, so the state may change only through
  // Use while this is not empty.
  std::vector<Vertex> vertices;
  DrawState current;
  FrameStats* stats = nullptr;

  bool Make() {
    if (made) return true;
    if (failed) return false;
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) {
      failed = true;
      return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The linked program keeps the shaders alive while they are attached; they go when it is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      LogError("GlRenderer: the shaders do not link");
      glDeleteProgram(program);
      program = 0;
      failed = true;
      return false;
    }
    uSpace = glGetUniformLocation(program, "uSpace");
    uDepthRange = glGetUniformLocation(program, "uDepthRange");
    uTexture = glGetUniformLocation(program, "uTexture");
    uTextureMode = glGetUniformLocation(program, "uTextureMode");
    uFlipV = glGetUniformLocation(program, "uFlipV");
    uCutout = glGetUniformLocation(program, "uCutout");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    // The buffer has to be bound before the glVertexAttribPointer calls: each of them records the
    // buffer bound at that moment in the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vboBytes = 0;
    made = true;
    return true;
  }

  // Object names belong to a context (the vertex array even within a share group): in another
  // one ours are missing, or are the host's own objects that happen to bear the same names.
  bool InCurrentContext() const {
    // That the names exist is not enough, so the program's uniform locations, and the buffer and
    // stride of attribute 0, are compared with what Make set up.
    if (!glIsProgram(program) || !glIsBuffer(vbo) || !glIsVertexArray(vao)) return false;
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked || glGetUniformLocation(program, "uTextureMode") != uTextureMode ||
        glGetUniformLocation(program, "uCutout") != uCutout)
      return false;
    // Attribute queries read the bound vertex array, so ours is bound for a moment and the host's
    // binding is put back.
    GLint bound = 0, buffer = 0, stride = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    glBindVertexArray(vao);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glBindVertexArray(static_cast<GLuint>(bound));
    return static_cast<GLuint>(buffer) == vbo && stride == static_cast<GLint>(sizeof(Vertex));
  }

  // Drops the names without a GL call, because in another context they could be the host's
  // objects. The next Make and the next use of each picture build everything anew.
  void Forget() {
    made = false;
    failed = false;
    program = vao = vbo = 0;
    vboBytes = 0;
    pictures.clear();
    targets.clear();
    atlas = 0;
    // Also stands in for resetting the shelves: the mismatch makes GlyphSlot call ClearAtlas
    // before it places anything.
    atlasGeneration = ~uint64_t{0};
    glyphs.clear();
  }

  // Needs the context of the objects to be current. Forget comes last, since it zeroes the names
  // that are deleted here.
  void Delete() {
    if (!made) return;
    for (auto& [key, p] : pictures) glDeleteTextures(1, &p.name);
    for (auto& [key, t] : targets) DeleteTarget(t);
    if (atlas) glDeleteTextures(1, &atlas);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    Forget();
  }

  static void DeleteTarget(Target& t) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
  }

  // ---- drawing ----

  void Flush() {
    // This also covers the start of a frame, when `current` holds the invalid space -1 and no
    // vertices.
    if (vertices.empty()) return;
    const DrawState& s = current;
    glUniform1i(uSpace, s.space);
    glUniform2f(uDepthRange, s.nearPlane, s.farPlane);
    glUniform1i(uTextureMode, s.textureMode);
    glUniform1i(uFlipV, s.flipV ? 1 : 0);
    glUniform1i(uCutout, s.cutout ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    if (s.blend)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    if (s.depthTest)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
    const size_t bytes = vertices.size() * sizeof(Vertex);
    // Storage at least doubles when it grows, so a slowly growing scene does not reallocate at
    // each step: from 240 bytes, a run of 9 vertices (360 bytes) gets 480.
    if (bytes > vboBytes) {
      vboBytes = std::max(bytes, vboBytes * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    ++stats->drawCalls;
    vertices.clear();
  }

  // The pending vertices are drawn with the old state before it is replaced. Call this before the
  // Add calls that belong to the new state.
  void Use(const DrawState& state) {
    if (state == current) return;
    Flush();
    current = state;
  }

  void Add(const Vertex& v) { vertices.push_back(v); }

  // ---- pictures ----

  GLuint PictureOf(const std::shared_ptr<Texture>& texture, bool* flipV) {
    *flipV = true;
    // A result of 0 means there is nothing to sample: camera views then draw the plain vertex
    // colour, while the interface skips the quad.
    if (!texture) return 0;
    // A render texture a camera has drawn into is sampled straight from its GL colour texture. One
    // without a target is treated like any picture, from its pixels.
    if (auto* rt = dynamic_cast<const RenderTexture*>(texture.get())) {
      auto it = targets.find(rt);
      if (it != targets.end() && !it->second.source.expired()) {
        *flipV = false;  // drawn by GL: bottom row first
        return it->second.color;
      }
    }
    const int w = texture->width(), h = texture->height();
    // GL reads w * h * 4 bytes from the pointer without knowing the vector's size, so a shorter
    // one must not get past here.
    if (w <= 0 || h <= 0 || texture->pixels().size() < size_t(w) * size_t(h) * 4) return 0;
    Picture& p = pictures[texture.get()];
    if (p.name && p.source.lock() == texture && p.version == texture->version() && p.width == w &&
        p.height == h)
      return p.name;
    // The same picture renewed at its size: new pixels into the storage it has.
    const bool renewed = p.name && p.source.lock() == texture && p.width == w && p.height == h;
    if (!p.name) glGenTextures(1, &p.name);
    p.source = texture;
    p.version = texture->version();
    p.width = w;
    p.height = h;
    glBindTexture(GL_TEXTURE_2D, p.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (renewed) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                      texture->pixels().data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   texture->pixels().data());
      // A picture renewed every frame is never shown small enough to need them.
      p.mipmaps = !texture->renewsEveryFrame();
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      p.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    if (p.mipmaps) UploadLevels(texture->pixels().data(), w, h);
    glBindTexture(GL_TEXTURE_2D, current.texture);
    ++stats->textureUploads;
    return p.name;
  }

  // The chain must reach 1 x 1, for with a mipmap filter GL treats a texture with missing levels
  // as incomplete. A 5 x 3 picture gets levels of 2 x 1 and 1 x 1.
  static void UploadLevels(const uint8_t* pixels, int w, int h) {
    std::vector<uint8_t> level;
    for (int i = 1; w > 1 || h > 1; ++i) {
      int nw = 0, nh = 0;
      // From the second round on `pixels` points into `level` itself. That works because HalfLevel
      // finishes reading and returns a new vector before the assignment replaces the old one.
      level = HalfLevel(pixels, w, h, nw, nh);
      glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      w = nw, h = nh;
      pixels = level.data();
    }
  }

  // Render calls this after the last flush, so no pending vertices still refer to a texture
  // deleted here.
  void TrimPictures() {
    for (auto it = pictures.begin(); it != pictures.end();) {
      if (it->second.source.expired()) {
        glDeleteTextures(1, &it->second.name);
        it = pictures.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = targets.begin(); it != targets.end();) {
      if (it->second.source.expired()) {
        DeleteTarget(it->second);
        it = targets.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---- glyphs ----

  // Where the mask sits in the atlas; false when it does not fit even an empty one.
  bool GlyphSlot(const uint8_t* coverage, int w, int h, uint64_t generation, Slot& out) {
    if (w > kAtlasSize || h > kAtlasSize) return false;
    if (!atlas) {
      glGenTextures(1, &atlas);
      glBindTexture(GL_TEXTURE_2D, atlas);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                   nullptr);
      // Masks are drawn one texel to one pixel, so no filtering is wanted.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glBindTexture(GL_TEXTURE_2D, current.texture);
    }
    // After the renderer forgets its glyphs, a new mask may lie at an old address; without this,
    // the lookup below could return another glyph's place.
    if (generation != atlasGeneration) ClearAtlas(generation);
    if (auto it = glyphs.find(coverage); it != glyphs.end()) {
      out = it->second;
      return true;
    }
    // Starts the next row below the tallest mask of this one: at column 1000 a mask 30 wide would
    // end at 1030, past 1024.
    if (shelfX + w > kAtlasSize) {
      shelfX = 0;
      shelfY += shelfHeight + 1;
      shelfHeight = 0;
    }
    if (shelfY + h > kAtlasSize) {
      // Full: what was drawn from it so far goes out first, then it starts again.
      Flush();
      ClearAtlas(generation);
    }
    out = {shelfX, shelfY};
    // One texel is left free between neighbours, as between rows.
    shelfX += w + 1;
    shelfHeight = std::max(shelfHeight, h);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // Mask rows follow each other without padding. With the alignment of 4, GL would take a row 5
    // wide as 8 bytes and shear the glyph.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, out.x, out.y, w, h, GL_RED, GL_UNSIGNED_BYTE, coverage);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, current.texture);
    ++stats->textureUploads;
    glyphs[coverage] = out;
    return true;
  }

  // Resets only the bookkeeping; old texels stay until they are overwritten. Vertices that still
  // refer to old places must be drawn before new masks go in.
  void ClearAtlas(uint64_t generation) {
    glyphs.clear();
    shelfX = shelfY = shelfHeight = 0;
    atlasGeneration = generation;
  }

  // ---- 3D ----

  void Clear(const SceneCamera& camera, int width, int height) {
    switch (camera.clearFlags) {
      case SceneCamera::ClearFlags::SolidColor: {
        const Color& c = camera.backgroundColor;
        glClearColor(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                     std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f));
        // glClear obeys the depth mask, which the last Flush may have left off.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      }
      case SceneCamera::ClearFlags::Skybox: {
        const Color top = SceneWalk::SkyRow(camera.backgroundColor, 0);
        const Color bottom = SceneWalk::SkyRow(camera.backgroundColor, 1);
        DrawState sky;
        // The sky replaces whatever the framebuffer held, as a clear would. Its two colours are
        // blended down the view by interpolation between the corners.
        sky.blend = false;
        Use(sky);
        const float t[4] = {top.r, top.g, top.b, 1}, b[4] = {bottom.r, bottom.g, bottom.b, 1};
        auto corner = [&](float x, float y, const float* c) {
          Add({{x, y, 0, 1}, {0, 0}, {c[0], c[1], c[2], c[3]}});
        };
        corner(-1, 1, t), corner(1, 1, t), corner(1, -1, b);
        corner(-1, 1, t), corner(1, -1, b), corner(-1, -1, b);
        Flush();
        // Has to follow the Flush, which turns depth writes off for the sky.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
      }
      case SceneCamera::ClearFlags::Depth:
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
      case SceneCamera::ClearFlags::Nothing:
        break;
    }
    (void)width;
    (void)height;
  }

  // Draws one camera into the framebuffer and viewport already bound. It ends with a flush, so
  // nothing is pending when the caller switches to another framebuffer.
  void DrawView(const SceneCamera& camera, int width, int height) {
    Clear(camera, width, height);
    const int space = camera.orthographic ? 2 : 1;
    walk.Gather(camera, width, height,
                [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                    const TriangleState& state) {
                  DrawState s;
                  s.space = space;
                  s.nearPlane = state.nearPlane;
                  s.farPlane = state.farPlane;
                  s.blend = state.blend;
                  // Opaque triangles take the alpha test instead of blending, so holes in a
                  // picture stay open and leave no depth.
                  s.cutout = !state.blend;
                  s.depthTest = state.depthTest;
                  s.depthWrite = state.depthWrite;
                  if (state.picture) {
                    s.texture = PictureOf(state.picture, &s.flipV);
                    s.textureMode = s.texture ? 1 : 0;
                  }
                  Use(s);
                  for (const ClipVertex* v : {&a, &b, &c})
                    Add({{v->position.x, v->position.y, v->position.z, v->position.w},
                         {v->uv.x, v->uv.y},
                         {v->color.r, v->color.g, v->color.b, v->color.a}});
                });
    Flush();
  }

  void DrawIntoTexture(const SceneCamera& camera) {
    const RenderTexturePtr& texture = camera.targetTexture;
    const int w = texture->width(), h = texture->height();
    Target& t = targets[texture.get()];
    // The target is rebuilt when the texture at this address is a different one or has changed
    // size; otherwise it keeps the last frame's image, which the camera's clear flags may leave in
    // place.
    if (!t.framebuffer || t.source.lock() != texture || t.width != w || t.height != h) {
      if (t.framebuffer) DeleteTarget(t);
      t = {};
      t.source = texture;
      t.width = w;
      t.height = h;
      glGenTextures(1, &t.color);
      glBindTexture(GL_TEXTURE_2D, t.color);
      // What the texture held before a camera drew into it stays under what it draws.
      const bool hasPixels = texture->IsCreated() && texture->pixels().size() >= size_t(w) * h * 4;
      std::vector<uint8_t> flipped;
      if (hasPixels) {
        flipped.resize(size_t(w) * h * 4);
        // GL stores the bottom row first, the pixels the top row first: with h = 4, row 0 is
        // filled from row 3.
        for (int y = 0; y < h; ++y)
          std::memcpy(&flipped[size_t(y) * w * 4], &texture->pixels()[size_t(h - 1 - y) * w * 4],
                      size_t(w) * 4);
        ++stats->textureUploads;
      }
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   hasPixels ? flipped.data() : nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glGenRenderbuffers(1, &t.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glGenFramebuffers(1, &t.framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
      glBindTexture(GL_TEXTURE_2D, 0);
      current.texture = 0;
    }
    texture->Create();
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glViewport(0, 0, w, h);
    DrawView(camera, w, h);
  }

  // ---- interface ----

  void DrawInterface(Engine& engine, TextRenderer& text, int width, int height) {
    DrawList list;
    walk.Interface(engine, width, height, list);
    // Pixels count down from the top-left corner, clip space up from the centre: at a width of
    // 800, x = 0, 400 and 800 become -1, 0 and 1, and y = 0 becomes 1.
    const float sx = 2.0f / static_cast<float>(width), sy = 2.0f / static_cast<float>(height);
    auto clip = [&](Vec2 p) { return Vec2(p.x * sx - 1, 1 - p.y * sy); };
    for (const DrawList::Command& c : list.commands()) {
      const Color& k = c.paint.tint;
      DrawState s;
      if (c.quad) {
        // Written as negated comparisons so that a NaN corner is skipped too.
        if (!(c.max.x > c.min.x) || !(c.max.y > c.min.y) || k.a <= 0) continue;
        if (c.paint.picture) {
          s.texture = PictureOf(c.paint.picture, &s.flipV);
          if (!s.texture) continue;
          s.textureMode = 1;
        }
        Use(s);
        const Vec2 uv0 = c.paint.uvMin, uv1 = c.paint.uvMax;
        // Each corner is transformed by itself, so the quad need not stay aligned with the axes.
        const Vec2 p00 = clip(c.toPixels.Apply(c.min)),
                   p10 = clip(c.toPixels.Apply({c.max.x, c.min.y}));
        const Vec2 p11 = clip(c.toPixels.Apply(c.max)),
                   p01 = clip(c.toPixels.Apply({c.min.x, c.max.y}));
        auto v = [&](Vec2 p, float u, float vv) {
          Add({{p.x, p.y, 0, 1}, {u, vv}, {k.r, k.g, k.b, k.a}});
        };
        v(p00, uv0.x, uv0.y), v(p10, uv1.x, uv0.y), v(p11, uv1.x, uv1.y);
        v(p00, uv0.x, uv0.y), v(p11, uv1.x, uv1.y), v(p01, uv0.x, uv1.y);
      } else {
        if (!c.coverage || c.width <= 0 || c.height <= 0 || k.a <= 0) continue;
        Slot slot;
        // Must come before Use and before `atlas` is read: it may create the atlas, or flush the
        // pending run to start the atlas again.
        if (!GlyphSlot(c.coverage, c.width, c.height, text.generation(), slot)) continue;
        s.texture = atlas;
        s.textureMode = 2;
        s.flipV = false;
        Use(s);
        // Texels to texture coordinates: a mask 32 wide at x = 256 spans 0.25 to 0.28125.
        const float u0 = float(slot.x) / kAtlasSize, v0 = float(slot.y) / kAtlasSize;
        const float u1 = float(slot.x + c.width) / kAtlasSize,
                    v1 = float(slot.y + c.height) / kAtlasSize;
        const Vec2 a = clip({float(c.x), float(c.y)}),
                   b = clip({float(c.x + c.width), float(c.y + c.height)});
        auto v = [&](float x, float y, float u, float vv) {
          Add({{x, y, 0, 1}, {u, vv}, {k.r, k.g, k.b, k.a}});
        };
        v(a.x, a.y, u0, v0), v(b.x, a.y, u1, v0), v(b.x, b.y, u1, v1);
        v(a.x, a.y, u0, v0), v(b.x, b.y, u1, v1), v(a.x, b.y, u0, v1);
      }
    }
    Flush();
  }
};

GlRenderer::GlRenderer(FontLoader fonts)
    : text_(std::move(fonts)), gpu_(std::make_unique<Gpu>(text_)) {}

GlScreenRenderer::GlScreenRenderer(Engine& engine)
    : engine_(engine), renderer_(FontsOf(engine.resources())) {}

// Makes no GL calls. Release has to be called before, with the context current, for the GL objects
// to be deleted.
GlRenderer::~GlRenderer() = default;

// Always returns false, so that Render can return its result directly.
bool GlRenderer::Refuse(const char* reason) {
  // A host that keeps calling hears it once, until a frame is drawn again.
  if (refusal_ != reason) {
    LogError(std::string("GlRenderer: nothing drawn: ") + reason);
    ReportError(ErrorCode::Gl, std::string("nothing drawn: ") + reason);
  }
  refusal_ = reason;
  return false;
}

bool GlRenderer::Render(Engine& engine, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension)
    return false;
  stats_ = {};
  Gpu& g = *gpu_;
  g.stats = &stats_;
  // Without a context every GL call does nothing: the objects would seem to fail for good.
  if (!glGetString(GL_VERSION)) return Refuse("no OpenGL context is current");
  if (g.made && !g.InCurrentContext()) {
    g.Forget();
    return Refuse(
        "the current context is not the one its objects were made in (gl_context_lost was not "
        "reported); they are made anew in this context on the next call");
  }
  if (!g.Make()) return false;
  // A later refusal is reported again, even for the same reason.
  refusal_.clear();
  GLint entry = 0;
  // The host's framebuffer need not be 0, so it is remembered here and bound again after the
  // texture cameras.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &entry);
  // A scissor left on by the host would cut the clears as well as the drawing.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_LESS);
  // Alpha has its own factors so that an opaque target stays opaque: half alpha over 1 gives 0.5 +
  // 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(g.program);
  glUniform1i(g.uTexture, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  g.current = DrawState{};
  g.current.space = -1;  // no run yet: the first one sets everything

  // Comes before any text is laid out, because it may free masks that this frame's commands would
  // point to.
  text_.BeginFrame();
  g.walk.Begin3D(engine);
  // Texture cameras go first, so that the screen views and the interface sample this frame's
  // images.
  for (SceneCamera* camera : g.walk.textureCameras()) g.DrawIntoTexture(*camera);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(entry));
  glViewport(0, 0, width, height);
  // With no screen camera nothing else would clear, and the previous contents would show behind
  // the interface.
  if (g.walk.screenCameras().empty()) {
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  for (SceneCamera* camera : g.walk.screenCameras()) g.DrawView(*camera, width, height);
  g.DrawInterface(engine, text_, width, height);
  g.TrimPictures();
  stats_.textures = g.pictures.size();

  // Leaves fixed values for the host rather than the ones it had set.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return true;
}

// Makes no GL calls, so it can be called when the context is already gone.
void GlRenderer::ContextLost() {
  gpu_->Forget();
}

// Call with the renderer's context current. A later Render makes the objects again.
void GlRenderer::Release() {
  gpu_->Delete();
}

}  // namespace sp
