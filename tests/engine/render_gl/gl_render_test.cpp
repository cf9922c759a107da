/*
 * Checks the OpenGL renderer pixel by pixel against the software renderer, and checks how it
 * behaves when contexts are missing, replaced or shared with a host. The fixture makes an
 * offscreen context and loads a scene, and the tests fill that scene through its helpers. RenderGl
 * and RenderSoftware then turn the same scene into byte pictures, which DifferentShare reduces to
 * one number. A renderer is kept across several frames where a test asks what it uploads, keeps or
 * makes again. Calls expected to be refused go straight to Render, because RenderGl itself expects
 * success.
 */
#include "engine/render_gl/gl_renderer.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/picture/texture.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene3d/lighting.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/scene_camera.h"
#include "engine/ui/ui_builder.h"
#include "offscreen_gl.h"
#include "support/engine_fixture.h"
#include "support/scene_quad.h"

namespace sp {
namespace {

using testing::EngineTest;

// A picture has 270 * 480 = 129600 pixels, so a share of 0.01 in the tests below is 1296 of them.
constexpr int kWidth = 270, kHeight = 480;

// A scene of everything the renderers draw: a textured quad in 3D with a depth-tested one in
// front, a camera drawing into a texture shown by a raw image, panels with a canvas group's
// alpha, a half-filled image, a greyed button and a label.
class GlRenderTest : public EngineTest {
 protected:
  // The base set-up comes first because the engine is used right after it. A failed context ends
  // the set-up there, and gtest then skips the test body.
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    gl = gl::OffscreenGl::Create(kWidth, kHeight, 0, error);
    ASSERT_TRUE(gl) << error;
    // The callback fills the two pointers, so they are null until LoadScene has run it; every
    // helper that adds objects dereferences them.
    engine->scenes().Register("R", [this](Scene& s) {
      scene = &s;
      canvas = &MakeCanvas(s, "Canvas");
    });
    engine->scenes().LoadScene("R");
  }

  SceneCamera& AddCamera(const std::string& name) {
    auto& camera = scene->CreateObject(name).AddComponent<SceneCamera>();
    camera.backgroundColor = {0.5f, 0.5f, 0.5f, 1};
    camera.fieldOfView = 60;
    return camera;
  }
  GameObject& AddQuad(const std::string& name, Vec3 at, float size, Color color,
                      std::shared_ptr<Texture> texture = nullptr) {
    return testing::AddFacingQuad(*scene, name, at, size, color, std::move(texture));
  }
  // Each quadrant has its own colour, so a flipped or mirrored texture shows up: x 0, y 0 gives
  // 255, 0, 0 (red), x 63, y 0 yellow, x 0, y 63 blue and x 63, y 63 cyan.
  static std::shared_ptr<Texture> Quadrants() {
    constexpr int n = 64;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const bool right = x >= n / 2, bottom = y >= n / 2;
        const uint8_t px[4] = {uint8_t(bottom ? 0 : 255), uint8_t(right ? 255 : 0),
                               uint8_t(bottom ? 255 : 0), 255};
        rgba.insert(rgba.end(), px, px + 4);
      }
    auto texture = std::make_shared<Texture>("quadrants", n, n);
    texture->SetPixels(n, n, std::move(rgba));
    return texture;
  }

  void BuildEverything() {
    AddCamera("Main");
    picture = Quadrants();
    AddQuad("Back", {0, 0, 6}, 4, {1, 1, 1, 1}, picture);
    AddQuad("Front", {1, -1, 4}, 1, {0.9f, 0.6f, 0.1f, 1});
    SceneCamera& side = AddCamera("Side");
    side.backgroundColor = {0, 0, 1, 1};
    side.targetTexture = std::make_shared<RenderTexture>("Side", 64, 64);
    side.depth = -1;
    // The image and the Side camera share one render texture, so the camera's pass has to reach
    // the texture for the view to match.
    MakeRawImage(*canvas, "View", CenterRect(-300, 600, 300, 300)).texture = side.targetTexture;
    GameObject& group = MakeRectObject(*canvas, "Faded", FullRect());
    group.AddComponent<CanvasGroup>().alpha = 0.5f;
    // The veil's own colour is opaque white, so any see-through comes from the group's alpha
    // alone.
    MakePanel(group, "Veil", CenterRect(0, -500, 900, 300), {1, 1, 1, 1});
    MakePanel(*canvas, "Bar", CenterRect(0, -200, 800, 100), {0.1f, 0.7f, 0.2f, 1}).fillAmount =
        0.4f;
    MakeButton(*canvas, "Off", CenterRect(300, 600, 300, 200), "Off", {0.2f, 0.3f, 0.9f, 1})
        .interactable = false;
    MakeLabel(*canvas, "Title", CenterRect(0, 200, 1000, 300), "Both <b>renderers</b>", 96);
  }

  // The target is bound anew for each frame. The caller owns the renderer, so its GL objects and
  // lastFrame counts last from one call to the next. A refused frame is reported but still read
  // back.
  std::vector<uint8_t> RenderGl(GlRenderer& renderer) {
    gl->Bind(kWidth, kHeight);
    EXPECT_TRUE(renderer.Render(*engine, kWidth, kHeight));
    return gl->Read();
  }
  // Uses a fresh renderer with its default supersampling; the lighting test builds its own because
  // it has to change that setting.
  std::vector<uint8_t> RenderSoftware() {
    SceneRenderer software{FontFolder(SP_FONT_DIR)};
    RenderTarget target(kWidth, kHeight);
    software.Render(*engine, target);
    return target.ToBitmap(true).rgba;
  }

  // The fixture owns the context, so it outlives the GlRenderer that each test holds as a local.
  std::unique_ptr<gl::OffscreenGl> gl;
  Scene* scene = nullptr;
  GameObject* canvas = nullptr;
  // Kept so that a test can change the pixels of a texture already in the scene.
  std::shared_ptr<Texture> picture;
};

// Share of the pixels one of whose colour channels is more than `channel` apart.
double DifferentShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channel) {
  // Pictures of unequal size, or empty ones, count as wholly different, so a failed read cannot
  // pass as a match.
  if (a.size() != b.size() || a.empty()) return 1;
  size_t different = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[i + c] - b[i + c]) > channel) {
        // A pixel counts once however many channels differ, and alpha is not compared. With a
        // limit of 48, green 10 against 60 counts (50 apart) but 10 against 58 does not.
        ++different;
        break;
      }
  return double(different) / double(a.size() / 4);
}

TEST_F(GlRenderTest, DrawsWhatTheSoftwareRendererDraws) {
  BuildEverything();
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  const std::vector<uint8_t> gpu = RenderGl(renderer);
  const std::vector<uint8_t> cpu = RenderSoftware();
  // Without multisampling only filtering and rounding tell them apart.
  EXPECT_LT(DifferentShare(gpu, cpu, 48), 0.01);
  EXPECT_GT(DifferentShare(gpu, std::vector<uint8_t>(gpu.size(), 0), 48), 0.5);  // not blank
}

// The scene's lights, a glossy highlight and a contact shadow come out alike: the lighting is
// the walk's, the GL side only has to clamp and blend as the software side does.
TEST_F(GlRenderTest, LightsAndShadowsAreDrawnAsTheSoftwareRendererDrawsThem) {
  SceneCamera& camera = AddCamera("Main");
  camera.transform().localPosition = {0, 3, 0};
  camera.transform().SetLocalEulerAngles({35, 0, 0});
  GameObject& floor = scene->CreateObject("Floor");
  // The floor is 10 by 10 around z 5, so it reaches from z 0 to 10 and from x -5 to 5.
  floor.transform.localPosition = {0, 0, 5};
  floor.AddComponent<MeshFilter>().mesh = MakeBoxMesh({10, 0, 10}, 0.5f);
  floor.AddComponent<MeshRenderer>().material = std::make_shared<Material>();
  // Mid grey: light past 1 brightens nothing, as it would if it reached the picture unclamped.
  auto grey = std::make_shared<Texture>("grey", 4, 4);
  // Every byte is 128, about 0.5. Light of 1.5 would give 0.75 if it were not clamped, but clamped
  // to 1 it leaves 0.5, so the two renderers would visibly disagree.
  grey->SetPixels(4, 4, std::vector<uint8_t>(4 * 4 * 4, 128));
  floor.GetComponent<MeshRenderer>()->material->mainTexture = grey;
  GameObject& box = scene->CreateObject("Box");
  // The box is 1 high, so a centre at 0.5 rests it on the floor at y 0.
  box.transform.localPosition = {0, 0.5f, 5};
  box.transform.SetLocalEulerAngles({0, 30, 0});
  box.AddComponent<MeshFilter>().mesh = MakeBoxMesh({1, 1, 1}, 0.25f);
  auto glossy = std::make_shared<Material>();
  glossy->color = {0.9f, 0.3f, 0.2f, 1};
  glossy->specular = 0.6f;
  box.AddComponent<MeshRenderer>().material = glossy;
  // The reference is kept because the end of the test turns the shadow off through it.
  auto& shadow = box.AddComponent<ContactShadow>();
  shadow.opacity = 0.8f;
  shadow.softness = 0.3f;
  Light& lamp = AddLight(*scene, "Lamp", Light::Type::Point, 1.4f);
  lamp.transform().localPosition = {-1, 2, 4};
  // The box centre is about 2.1 from the lamp, but the floor corner at 5, 0, 10 is about 8.7 away,
  // so the floor lies on both sides of the range.
  lamp.range = 6;
  AddLight(*scene, "Fill", Light::Type::Ambient, 0.3f);

  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  const std::vector<uint8_t> gpu = RenderGl(renderer);
  SceneRenderer software{FontFolder(SP_FONT_DIR)};
  software.SetSupersampling(1);  // the GL picture here is not multisampled either
  RenderTarget target(kWidth, kHeight);
  software.Render(*engine, target);
  const std::vector<uint8_t> cpu = target.ToBitmap(true).rgba;
  EXPECT_LT(DifferentShare(gpu, cpu, 24), 0.01);
  // The shadow is there to agree on.
  shadow.opacity = 0;
  // Two pictures that both lacked the shadow would also agree, so this draws again without it and
  // wants more than 648 pixels to change by over 8.
  EXPECT_GT(DifferentShare(gpu, RenderGl(renderer), 8), 0.005);
}

TEST_F(GlRenderTest, ASteadyScreenUploadsNothingAndAChangedPictureOnce) {
  BuildEverything();
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  RenderGl(renderer);
  EXPECT_GT(renderer.lastFrame().textureUploads, 0);
  RenderGl(renderer);
  // The counts belong to the latest frame alone: nothing changed since the first one, so its
  // uploads must not show here.
  EXPECT_EQ(renderer.lastFrame().textureUploads, 0);
  EXPECT_GT(renderer.lastFrame().drawCalls, 0);
  const int calls = renderer.lastFrame().drawCalls;
  std::vector<uint8_t> white(64 * 64 * 4, 255);
  // The size stays 64 by 64 and only the content changes, so one upload must do and the number of
  // draw calls must stay the same.
  picture->SetPixels(64, 64, white);
  RenderGl(renderer);
  EXPECT_EQ(renderer.lastFrame().textureUploads, 1);
  EXPECT_EQ(renderer.lastFrame().drawCalls, calls);
}

TEST_F(GlRenderTest, AfterALostContextEverythingIsMadeAgain) {
  BuildEverything();
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  const std::vector<uint8_t> before = RenderGl(renderer);
  std::string error;
  ASSERT_TRUE(gl->Recreate(error)) << error;
  // This has to come before the next frame; without it the renderer refuses one call in the new
  // context, as a later test shows.
  renderer.ContextLost();
  const std::vector<uint8_t> after = RenderGl(renderer);
  EXPECT_GT(renderer.lastFrame().textureUploads, 0);
  // Zero means that not one pixel has a colour channel more than 2 away from the picture before
  // the loss.
  EXPECT_EQ(DifferentShare(before, after, 2), 0);
}

// A call without a context draws nothing and says so, and spoils no later call.
TEST_F(GlRenderTest, WithoutACurrentContextNothingIsDrawnUntilThereIsOne) {
  BuildEverything();
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  const std::string why = "GlRenderer: nothing drawn: no OpenGL context is current";
  gl->ReleaseCurrent();
  EXPECT_FALSE(renderer.Render(*engine, kWidth, kHeight)) << "before anything was made";
  EXPECT_EQ(ErrorsContaining(why), 1);
  ASSERT_TRUE(gl->MakeCurrent());
  const std::vector<uint8_t> first = RenderGl(renderer);

  gl->ReleaseCurrent();
  EXPECT_FALSE(renderer.Render(*engine, kWidth, kHeight)) << "once its objects exist";
  EXPECT_FALSE(renderer.Render(*engine, kWidth, kHeight));
  // The count includes the line from the first refusal. Three refused calls make two lines,
  // because the frame drawn in between lets the message be given again.
  EXPECT_EQ(ErrorsContaining(why), 2) << "one line for a run of such calls";
  ASSERT_TRUE(gl->MakeCurrent());
  EXPECT_EQ(DifferentShare(RenderGl(renderer), first, 2), 0);
  EXPECT_EQ(renderer.lastFrame().textureUploads, 0) << "the objects were kept";
}

// The host's objects in a new context, made before its first frame there: the same names as
// the renderer's own from the old context, a linked program, a vertex array like its own.
void MakeHostObjectsOfTheSameNames() {
  auto compile = [](GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint vs =
      compile(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(0); }");
  const GLuint fs = compile(GL_FRAGMENT_SHADER,
                            "#version 300 es\nprecision mediump float;\nout vec4 c;\n"
                            "void main() { c = vec4(1); }");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glEnableVertexAttribArray(0);
  // Four floats of 4 bytes make the stride of 16, and the null pointer is an offset into the
  // buffer bound at this moment, so the buffer must be bound first.
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
  // The attribute keeps its buffer after this unbinding. The vertex array stays bound on purpose,
  // as the test reads that binding and needs it to be non-zero.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// A new context the host did not report lost: the old objects are not used in it (their names
// may be the host's), the call says why, and the next one draws with objects made anew.
TEST_F(GlRenderTest, InANewContextWithoutALostContextTheObjectsAreMadeAgain) {
  struct Case {
    const char* name;
    void (*hostObjects)();
  };
  const Case cases[] = {
      {"an empty new context", nullptr},
      {"a new context holding the host's objects", MakeHostObjectsOfTheSameNames}};
  BuildEverything();
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  const std::vector<uint8_t> first = RenderGl(renderer);
  // One renderer goes through both cases, so the second starts with objects made in the first
  // case's context.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that the single error expected below is this case's own.
    errors.clear();
    std::string error;
    ASSERT_TRUE(gl->Recreate(error)) << error;
    GLint hostArray = 0;
    if (c.hostObjects) {
      c.hostObjects();
      glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &hostArray);
      ASSERT_NE(hostArray, 0);
    }
    gl->Bind(kWidth, kHeight);
    EXPECT_FALSE(renderer.Render(*engine, kWidth, kHeight));
    // Passing old names to the new context could raise a GL error, so the refused call must leave
    // none behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint array = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
    EXPECT_EQ(array, hostArray) << "the host's binding is left alone";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("GlRenderer: nothing drawn: the current context is not the one its "
                             "objects were made in"),
              0u)
        << errors[0];
    // ContextLost is not called in between: the refused call alone must be enough for the renderer
    // to start over.
    const std::vector<uint8_t> again = RenderGl(renderer);
    EXPECT_GT(renderer.lastFrame().textureUploads, 0);
    EXPECT_EQ(DifferentShare(again, first, 2), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(GlRenderTest, DrawsIntoTheHostsFramebufferAndLeavesTheDocumentedState) {
  BuildEverything();
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  gl->Bind(kWidth, kHeight);
  GLint hostFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &hostFramebuffer);
  // Switched on as a host might leave them; the renderer must end with both off, not put back as
  // it found them.
  glEnable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);
  ASSERT_TRUE(renderer.Render(*engine, kWidth, kHeight));
  GLint value = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
  // The Side camera draws into a texture of its own, so the renderer has to come back to the
  // framebuffer it was given.
  EXPECT_EQ(value, hostFramebuffer);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A viewport left over from the Side camera's texture would be 64 by 64.
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  for (GLenum binding : {GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                         GL_TEXTURE_BINDING_2D}) {
    glGetIntegerv(binding, &value);
    EXPECT_EQ(value, 0) << "binding " << binding;
  }
  for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE})
    EXPECT_FALSE(glIsEnabled(capability)) << "capability " << capability;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlRenderTest, ASideOutOfRangeDrawsNothing) {
  GlRenderer renderer{FontFolder(SP_FONT_DIR)};
  // Each call has one side out of range and the other at 10, so neither side's check can stand in
  // for the other's.
  EXPECT_FALSE(renderer.Render(*engine, 0, 10));
  EXPECT_FALSE(renderer.Render(*engine, 10, 20000));
}

}  // namespace
}  // namespace sp
