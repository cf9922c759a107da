/*
 * Drives the camera service frame by frame and checks what its textures show. A typical test asks
 * for permission, creates a texture, plays it, runs a frame and then reads size, pixels and flags;
 * answers and new pictures show only once a frame has run. The first tests use the virtual camera,
 * fed with generated pictures whose colours tell where a pixel came from. The later ones install a
 * host made of callbacks, log what it is asked, and push RGBA or YUV frames as a real host would.
 */
#include "engine/camera/camera.h"

#include <gtest/gtest.h>

#include <libyuv/convert.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "engine/base/files.h"
#include "engine/camera/virtual_camera_driver.h"
#include "engine/picture/image.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// Alpha is left out, so comparing two of these says nothing about opacity.
struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A picture whose left `border` columns and right `border` columns are red and the rest is split
// into a green top half and a blue bottom half.
std::vector<uint8_t> Picture(int w, int h, int border = 0) {
  // Filling with 255 makes the picture opaque, since the loop below writes only the three colour
  // bytes.
  sp::Bitmap img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The border is tested first, so the red runs over the full height. With w = 2000 and border
      // = 100, columns 0 to 99 and 1900 to 1999 are red.
      Rgb c = (x < border || x >= w - border) ? kRed : (y < h / 2 ? kGreen : kBlue);
      uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  // PNG is lossless, so tests can compare colours exactly where scaling does not blend them.
  return EncodePng(img);
}

Rgb At(const CameraTexture& t, int x, int y) {
  // Rows are packed without padding, four bytes a pixel. Nothing is range-checked here, so x and y
  // must lie inside the texture's current size.
  const uint8_t* p = &t.pixels()[(size_t(y) * t.width() + x) * 4];
  return {p[0], p[1], p[2]};
}

class CameraTest : public EngineTest {
 protected:
  Camera& camera() { return engine->Service<Camera>(); }
  // The answer comes only with a frame, so one has to run before it is read. The virtual camera
  // says yes unless a test has told it otherwise.
  void Grant() {
    auto r = camera().RequestPermission();
    Frames(1);
    ASSERT_TRUE(r->granted());
  }
  // The texture returned is playing but has received nothing yet, because the frame that Grant
  // runs comes before the texture exists. Tests run their own first frame.
  CameraTexturePtr Running(int w = 640, int h = 480, int fps = 30) {
    Grant();
    auto t = camera().CreateTexture({}, w, h, fps);
    EXPECT_TRUE(t->Play());
    return t;
  }
};

// ---- devices and permission ----

TEST_F(CameraTest, DefaultDevicesAreABackAndAFrontCamera) {
  const auto& d = camera().devices();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_FALSE(d[0].isFrontFacing);
  EXPECT_TRUE(d[1].isFrontFacing);
  // With no name given, the first device in the list is taken.
  auto t = camera().CreateTexture();
  EXPECT_EQ(t->deviceName(), d[0].name);
}

TEST_F(CameraTest, PermissionIsAnsweredInTheNextFrame) {
  EXPECT_EQ(camera().permission(), CameraPermission::NotDetermined);
  PermissionRequestPtr r = camera().RequestPermission();
  EXPECT_FALSE(r->isDone());
  Frames(1);
  EXPECT_TRUE(r->isDone());
  EXPECT_TRUE(r->granted());
  EXPECT_EQ(camera().permission(), CameraPermission::Granted);
}

// Waits for permission as game code would: Start launches the routine, which is suspended at
// co_await until the request is done and then copies the answer into fields the test can read.
class Asker : public Component {
 public:
  SP_COMPONENT(Asker)
  void Start() override { StartRoutine(Ask()); }
  Routine Ask() {
    PermissionRequestPtr r = gameObject().engine().Service<Camera>().RequestPermission();
    co_await Await(r);
    answered = true;
    granted = r->granted();
  }
  // Both start as the opposite of what the denial test expects, so a routine that never finished
  // cannot pass.
  bool answered = false, granted = true;
};

TEST_F(CameraTest, DeniedPermissionKeepsTheCameraDark) {
  // Set before the scene loads, so the refusal is in place when Asker makes its request.
  camera().virtualCamera().SetPermissionAnswer(false);
  Asker* asker = nullptr;
  // The pointer is filled when this callback builds the scene, so it may be used only after the
  // scene has loaded.
  engine->scenes().Register("S",
                            [&](Scene& s) { asker = &s.CreateObject("a").AddComponent<Asker>(); });
  engine->scenes().LoadScene("S");
  Frames(3);
  EXPECT_TRUE(asker->answered);
  EXPECT_FALSE(asker->granted);
  EXPECT_EQ(camera().permission(), CameraPermission::Denied);

  auto t = camera().CreateTexture();
  EXPECT_FALSE(t->Play());
  EXPECT_FALSE(t->isPlaying());
  EXPECT_EQ(ErrorsContaining("Camera: no permission"), 1);
  Frames(2);
  EXPECT_FALSE(t->didUpdateThisFrame());
}

TEST_F(CameraTest, UnknownDeviceDoesNotPlay) {
  // Permission is given first so that the name is the only thing that can make Play fail.
  Grant();
  // Creating a texture for an unknown device succeeds; the name is refused at Play.
  auto t = camera().CreateTexture("Camera 7");
  EXPECT_FALSE(t->Play());
  EXPECT_EQ(ErrorsContaining("no device named \"Camera 7\""), 1);
}

TEST_F(CameraTest, NoDevices) {
  camera().SetDevices({});
  Grant();
  EXPECT_TRUE(camera().devices().empty());
  EXPECT_FALSE(camera().CreateTexture()->Play());
}

// ---- frames ----

TEST_F(CameraTest, FirstFrameArrivesInTheNextFrame) {
  auto t = Running();
  EXPECT_EQ(t->width(), 640);
  EXPECT_EQ(t->height(), 480);
  EXPECT_FALSE(t->didUpdateThisFrame());
  // Pixels can be read before a frame has come: the buffer already has its full size and is black.
  EXPECT_EQ(At(*t, 10, 10), (Rgb{0, 0, 0}));  // nothing captured yet
  Frames(1);
  EXPECT_TRUE(t->didUpdateThisFrame());
  EXPECT_EQ(At(*t, 10, 10), (Rgb{128, 128, 128}));  // no picture: an empty grey scene
  EXPECT_EQ(t->GetPixels32(), t->pixels());
  EXPECT_EQ(t->GetPixels32().size(), 640u * 480 * 4);
}

struct RateCase {
  int fps;
  int framesIn30;  // of 1/30 s each
};

class CameraRate : public CameraTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CameraRate, DeliversAtItsOwnRateInGameTime) {
  auto t = Running(640, 480, GetParam().fps);
  Frames(1);  // the first frame comes at once
  int updates = 0;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    updates += t->didUpdateThisFrame();
  }
  EXPECT_EQ(updates, GetParam().framesIn30);
}

// Each game frame lasts 1/30 s, so a 10 fps camera updates in every third one and reaches 10
// updates in 30 frames. At 60 fps the count stays at 30, since a texture updates at most once in a
// game frame.
INSTANTIATE_TEST_SUITE_P(Rates, CameraRate,
                         ::testing::Values(RateCase{10, 10}, RateCase{15, 15}, RateCase{30, 30},
                                           RateCase{60, 30}));

// A source picture and the frame size it should lead to. The border counts the red columns on each
// side that cropping has to remove.
struct FillCase {
  const char* name;
  int pictureW, pictureH, border;
  int frameW, frameH;
};

class CameraFill : public CameraTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(CameraFill, PictureFillsTheModeClosestInShape) {
  const FillCase& c = GetParam();
  auto t = Running();
  // The picture is set after Play but before the first frame, so the first frame delivered already
  // shows it.
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Picture(c.pictureW, c.pictureH, c.border)));
  Frames(1);
  ASSERT_EQ(t->width(), c.frameW);
  ASSERT_EQ(t->height(), c.frameH);
  // The samples at a quarter and three quarters of the height keep clear of the middle, where
  // scaling may blend green into blue.
  int w = t->width(), h = t->height();
  // The red borders were cropped off; the halves stay where they were.
  EXPECT_EQ(At(*t, 0, h / 4), kGreen);
  EXPECT_EQ(At(*t, w - 1, h / 4), kGreen);
  EXPECT_EQ(At(*t, 0, h * 3 / 4), kBlue);
  EXPECT_EQ(At(*t, w - 1, h * 3 / 4), kBlue);
  EXPECT_EQ(At(*t, w / 2, 0), kGreen);
  EXPECT_EQ(At(*t, w / 2, h - 1), kBlue);
}

// Pictures are scaled to cover the frame and the excess is cut evenly. 2000 x 1000 is nearer to
// 16:9 than to 4:3; scaled to 720 rows it is 1440 wide and loses 160 columns, about 111 of the
// original on each side, so the 100 red ones disappear. 600 x 800 becomes 640 x 853 and loses rows
// at the top and bottom instead.
INSTANTIATE_TEST_SUITE_P(
    Pictures, CameraFill,
    ::testing::Values(FillCase{"FourThirdsScaledDown", 800, 600, 0, 640, 480},
                      FillCase{"FourThirdsScaledUp", 400, 300, 0, 640, 480},
                      FillCase{"SixteenNinthsChangesMode", 1600, 900, 0, 1280, 720},
                      FillCase{"WideCroppedAtTheSides", 2000, 1000, 100, 1280, 720},
                      FillCase{"PortraitCroppedTopAndBottom", 600, 800, 0, 640, 480}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, SizeChangesInTheFrameThatDeliversTheNewPicture) {
  auto t = Running();
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Picture(800, 600)));
  Frames(1);
  EXPECT_EQ(t->width(), 640);
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Picture(1920, 1080)));
  EXPECT_EQ(t->width(), 640);  // not before the next frame
  Frames(1);
  EXPECT_TRUE(t->didUpdateThisFrame());
  EXPECT_EQ(t->width(), 1280);
  EXPECT_EQ(t->height(), 720);
  // The buffer changes together with the width and height, so indexing by the current size stays
  // inside it.
  EXPECT_EQ(t->pixels().size(), 1280u * 720 * 4);
  // Without a picture the camera returns to the grey scene and to the mode nearest the requested
  // size.
  camera().virtualCamera().ClearPicture();
  Frames(1);
  EXPECT_EQ(t->width(), 640);
  EXPECT_EQ(At(*t, 5, 5), (Rgb{128, 128, 128}));
}

TEST_F(CameraTest, CameraWithOneModeAlwaysDeliversIt) {
  camera().virtualCamera().SetModes({{1280, 720}});
  auto t = Running(640, 480);
  EXPECT_EQ(t->requestedWidth(), 640);
  // The mode's size is reported even before a frame arrives, so code that sizes its buffers must
  // use width and height, not what it asked for.
  EXPECT_EQ(t->width(), 1280);
  Frames(1);
  EXPECT_EQ(t->width(), 1280);
  EXPECT_EQ(t->height(), 720);
  // An empty list would leave nothing to deliver, and a mode needs a positive width, so both calls
  // throw.
  EXPECT_THROW(camera().virtualCamera().SetModes({}), std::invalid_argument);
  EXPECT_THROW(camera().virtualCamera().SetModes({{0, 480}}), std::invalid_argument);
}

TEST_F(CameraTest, RequestedSizePicksAmongModesOfTheSameShape) {
  Grant();
  // 300 x 220 has a ratio of about 1.36, close to 4:3, and gets the mode 320 wide. A request of
  // 1920 x 1080 is met exactly.
  EXPECT_EQ(camera().CreateTexture({}, 300, 220)->width(), 320);
  EXPECT_EQ(camera().CreateTexture({}, 1920, 1080)->width(), 1920);
  EXPECT_EQ(camera().CreateTexture({}, 0, -5)->width(), 640);  // defaults
}

TEST_F(CameraTest, BadPicturesKeepWhatWasShown) {
  auto t = Running();
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Picture(800, 600)));
  std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  // Bytes that are no picture and a missing file, passed through the two overloads, fail alike:
  // false is returned, one error is logged and the earlier picture stays.
  EXPECT_FALSE(camera().virtualCamera().SetPicture(junk));
  EXPECT_FALSE(camera().virtualCamera().SetPicture(::testing::TempDir() + "no_such_picture.png"));
  Frames(1);
  EXPECT_EQ(At(*t, 320, 100), kGreen);
  EXPECT_EQ(ErrorsContaining("Camera: "), 2);
}

TEST_F(CameraTest, PictureFromAFile) {
  std::string path = ::testing::TempDir() + "sp_camera_picture.png";
  auto png = Picture(1280, 720);
  // Building the string from iterators keeps the NUL bytes inside the PNG, which a C string would
  // cut off.
  WriteFileAtomic(path, std::string(png.begin(), png.end()));
  auto t = Running();
  ASSERT_TRUE(camera().virtualCamera().SetPicture(path));
  Frames(1);
  EXPECT_EQ(t->width(), 1280);
  EXPECT_EQ(At(*t, 640, 600), kBlue);
}

TEST_F(CameraTest, RotationIsReportedWithTheNextFrame) {
  auto t = Running();
  Frames(1);
  EXPECT_EQ(t->videoRotationAngle(), 0);
  camera().virtualCamera().SetVideoRotationAngle(90);
  EXPECT_EQ(t->videoRotationAngle(), 0);
  Frames(1);
  EXPECT_EQ(t->videoRotationAngle(), 90);
  // Angles are brought into the range from 0 to 359: -90 + 360 = 270.
  camera().virtualCamera().SetVideoRotationAngle(-90);
  Frames(1);
  EXPECT_EQ(t->videoRotationAngle(), 270);
}

TEST_F(CameraTest, StopKeepsTheLastFrame) {
  auto t = Running();
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Picture(800, 600)));
  Frames(1);
  t->Stop();
  // This picture has another shape, so a frame still delivered after Stop would change the width
  // to 1280 as well as the colours.
  camera().virtualCamera().SetPicture(Picture(1600, 900));
  Frames(3);
  EXPECT_FALSE(t->isPlaying());
  EXPECT_FALSE(t->didUpdateThisFrame());
  EXPECT_EQ(t->width(), 640);
  EXPECT_EQ(At(*t, 320, 100), kGreen);
}

TEST_F(CameraTest, NoiseIsBoundedAndNewEachFrame) {
  auto t = Running();  // the grey scene, so noise is not clipped
  Frames(1);
  // Serves as the baseline for the noise. The next frame must equal it byte for byte, which shows
  // that the scene does not vary by itself.
  std::vector<uint8_t> clean = t->pixels();
  Frames(1);
  EXPECT_EQ(t->pixels(), clean);  // off by default

  const int amplitude = 6;
  camera().virtualCamera().SetNoise(amplitude);
  Frames(1);
  std::vector<uint8_t> first = t->pixels();
  Frames(1);
  std::vector<uint8_t> second = t->pixels();
  EXPECT_NE(first, clean);
  EXPECT_NE(first, second);
  double sum = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    int d = int(first[i]) - int(clean[i]);
    // Every fourth byte is alpha, which noise must leave opaque. It is skipped so that it does not
    // count towards the sum.
    if (i % 4 == 3) {
      ASSERT_EQ(first[i], 255) << i;
      continue;
    }
    ASSERT_LE(std::abs(d), amplitude) << i;
    sum += d;
  }
  // Three of every four bytes are colours, 921600 values for 640 x 480. The average shift must be
  // near zero, or the noise would brighten or darken the whole picture.
  EXPECT_LT(std::abs(sum / (first.size() * 3 / 4)), 2.0);
}

TEST_F(CameraTest, TextureOutlivesTheEngine) {
  auto t = Running();
  Frames(1);
  // The texture is held by the test and survives the engine. Play must then fail without reaching
  // for the service, while the texture's own data can still be read.
  engine.reset();
  EXPECT_FALSE(t->Play());
  EXPECT_EQ(t->width(), 640);
}

// ---- the host's cameras ----

// What the host was asked, in order.
struct HostLog {
  std::vector<std::string> calls;
};

// Installs a host whose callbacks only write a line to the log. They neither answer nor film, so a
// test must call AnswerPermission and PushFrame itself.
class HostCameraTest : public CameraTest {
 protected:
  // The base set-up comes first because camera() needs the engine it creates.
  void SetUp() override {
    CameraTest::SetUp();
    CameraHost host;
    host.requestPermission = [this] { log.calls.push_back("permission"); };
    host.start = [this](const std::string& d, int w, int h, int fps) {
      log.calls.push_back("start " + d + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                          std::to_string(fps));
    };
    host.stop = [this](const std::string& d) { log.calls.push_back("stop " + d); };
    camera().SetHost(std::move(host));
    // Front comes first here, unlike in the virtual camera's list, so tests name the device they
    // want instead of relying on the default.
    camera().SetDevices({{"front", true}, {"back", false}});
  }
  // Differs from Grant in that the test has to give the answer itself, before the frame that
  // completes the request. It leaves the permission and start entries in the log.
  CameraTexturePtr Started(int w = 640, int h = 480) {
    auto request = camera().RequestPermission();
    camera().AnswerPermission(true);
    Frames(1);
    EXPECT_TRUE(request->granted());
    auto t = camera().CreateTexture("back", w, h, 30);
    EXPECT_TRUE(t->Play());
    return t;
  }
  HostLog log;
};

// A picture of the green top and blue bottom halves, as RGBA and as the three YUV planes.
struct YuvPicture {
  int w, h;
  std::vector<uint8_t> y, u, v;
  explicit YuvPicture(int width, int height) : w(width), h(height) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &rgba[(size_t(row) * w + x) * 4];
        Rgb c = row < h / 2 ? kGreen : kBlue;
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    // Chroma has half the resolution in each direction, rounded up so that an odd last column or
    // row is still covered: 33 x 17 needs 17 x 9 samples.
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.resize(size_t(w) * h);
    u.resize(size_t(cw) * ch);
    v.resize(size_t(cw) * ch);
    // libyuv names this format by its order in a little-endian word, so its ABGR is R, G, B, A in
    // memory, as the loop above wrote it.
    libyuv::ABGRToI420(rgba.data(), w * 4, y.data(), w, u.data(), cw, v.data(), cw, w, h);
  }
};

// Going to YUV and back rounds each channel, so an exact comparison would fail even for a correct
// conversion.
bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

TEST_F(HostCameraTest, PermissionAndStartStopGoToTheHost) {
  auto request = camera().RequestPermission();
  // The host is asked at once, without waiting for a frame; only the answer waits for one.
  EXPECT_EQ(log.calls, std::vector<std::string>{"permission"});
  Frames(2);
  EXPECT_FALSE(request->isDone());  // the user has not answered yet
  camera().AnswerPermission(false);
  Frames(1);
  EXPECT_TRUE(request->isDone());
  EXPECT_FALSE(request->granted());
  EXPECT_FALSE(camera().CreateTexture("back")->Play());

  camera().AnswerPermission(true);  // granted later, in the settings
  Frames(1);
  EXPECT_EQ(camera().permission(), CameraPermission::Granted);
  auto a = camera().CreateTexture("back", 1280, 720, 24);
  auto b = camera().CreateTexture("back", 1280, 720, 24);
  EXPECT_EQ(a->width(), 1280);  // black at the requested size until a frame comes
  ASSERT_TRUE(a->Play());
  ASSERT_TRUE(b->Play());
  a->Stop();  // b still films
  // The two entries are the permission and a single start. Playing b on a running device did not
  // start it again, and stopping a did not stop it while b was playing.
  EXPECT_EQ(log.calls.size(), 2u);
  b->Stop();
  auto c = camera().CreateTexture("front");
  ASSERT_TRUE(c->Play());
  c.reset();  // dropped while playing: stopped in the next frame
  Frames(1);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"permission", "start back 1280x720 24", "stop back",
                                      "start front 640x480 30", "stop front"}));
}

// The way a host lays out its planes. Padding is counted in bytes added to the end of each row.
struct YuvLayout {
  const char* name;
  int width, height;
  int yPadding, uvPadding;
  bool interleaved;  // V and U in one plane, as Android's NV21
};

class HostCameraYuv : public HostCameraTest, public ::testing::WithParamInterface<YuvLayout> {};

TEST_P(HostCameraYuv, FramesAreConvertedWithTheirStrides) {
  const YuvLayout& l = GetParam();
  auto t = Started();
  YuvPicture pic(l.width, l.height);
  const int cw = (l.width + 1) / 2, ch = (l.height + 1) / 2;
  const int yStride = l.width + l.yPadding;
  std::vector<uint8_t> y(size_t(yStride) * l.height, 0);
  // Rows are copied one at a time because source and target have different strides. The padding
  // stays zero, so reading with the wrong stride would bring foreign values into the picture.
  for (int r = 0; r < l.height; ++r)
    std::copy_n(&pic.y[size_t(r) * l.width], l.width, &y[size_t(r) * yStride]);
  // The chroma pointers and row stride are filled in below, since they depend on the layout. A
  // pixel stride of 1 already fits separate planes.
  CameraFrameYuv420 f{l.width, l.height, y.data(), nullptr, nullptr, yStride, 0, 1, 0, 42};
  // Declared outside the branches because the frame holds bare pointers into them, which must stay
  // valid until PushFrame has been called.
  std::vector<uint8_t> u, v, vu;
  if (l.interleaved) {
    // Each sample takes two bytes in a shared row. In the 33 wide case that is 17 * 2 + 5 = 39
    // bytes.
    f.uvRowStride = cw * 2 + l.uvPadding;
    f.uvPixelStride = 2;
    vu.assign(size_t(f.uvRowStride) * ch, 0);
    for (int r = 0; r < ch; ++r)
      for (int x = 0; x < cw; ++x) {
        vu[size_t(r) * f.uvRowStride + 2 * x] = pic.v[size_t(r) * cw + x];
        vu[size_t(r) * f.uvRowStride + 2 * x + 1] = pic.u[size_t(r) * cw + x];
      }
    f.v = vu.data();
    // Both pointers lead into the same buffer, with U one byte after V. The pixel stride of 2 then
    // steps over the other channel.
    f.u = vu.data() + 1;
  } else {
    f.uvRowStride = cw + l.uvPadding;
    u.assign(size_t(f.uvRowStride) * ch, 0);
    v.assign(size_t(f.uvRowStride) * ch, 0);
    for (int r = 0; r < ch; ++r) {
      std::copy_n(&pic.u[size_t(r) * cw], cw, &u[size_t(r) * f.uvRowStride]);
      std::copy_n(&pic.v[size_t(r) * cw], cw, &v[size_t(r) * f.uvRowStride]);
    }
    f.u = u.data();
    f.v = v.data();
  }
  ASSERT_TRUE(camera().PushFrame(f));
  EXPECT_FALSE(t->didUpdateThisFrame());  // seen in the next frame
  Frames(1);
  ASSERT_TRUE(t->didUpdateThisFrame());
  ASSERT_EQ(t->width(), l.width);  // the host's size, not the requested one
  ASSERT_EQ(t->height(), l.height);
  EXPECT_EQ(t->timestampNs(), 42);
  // The first, middle and last columns would show a conversion that is right only at the start of
  // a row. The rows tested lie far from the middle, where one chroma sample can cover both
  // colours.
  for (int x : {0, l.width / 2, l.width - 1}) {
    EXPECT_TRUE(Near(At(*t, x, 1), kGreen)) << x;
    EXPECT_TRUE(Near(At(*t, x, l.height - 2), kBlue)) << x;
  }
  Frames(1);
  EXPECT_FALSE(t->didUpdateThisFrame());  // no new frame pushed
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostCameraYuv,
                         ::testing::Values(YuvLayout{"Planar", 64, 48, 0, 0, false},
                                           YuvLayout{"PlanarPaddedRows", 64, 48, 32, 16, false},
                                           YuvLayout{"InterleavedPaddedRows", 640, 480, 64, 64,
                                                     true},
                                           YuvLayout{"OddSides", 33, 17, 3, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostCameraTest, NewestRgbaFrameWinsAndRotationTurnsTheUprightCopy) {
  auto t = Started();
  // 4 x 2: a red left column on a white ground, rows 20 bytes apart.
  const int stride = 20;
  std::vector<uint8_t> rgba(size_t(stride) * 2, 255);
  // Clearing green and blue in the first pixel of each row leaves it red; all the others stay
  // white. Of the 20 bytes in a row, 16 are pixels and 4 are padding.
  for (int r = 0; r < 2; ++r) rgba[size_t(r) * stride + 1] = rgba[size_t(r) * stride + 2] = 0;
  std::vector<uint8_t> older(size_t(16) * 16 * 4, 0);
  ASSERT_TRUE(camera().PushFrame(CameraFrameRgba{16, 16, older.data(), 64, 0, 1}));
  // Pushed after the 16 x 16 frame and before a game frame runs, so only this one may be seen. Its
  // rotation of -270 is the same as 90.
  ASSERT_TRUE(camera().PushFrame(CameraFrameRgba{4, 2, rgba.data(), stride, -270, 2}));
  Frames(1);
  ASSERT_EQ(t->width(), 4);
  EXPECT_EQ(t->timestampNs(), 2);
  EXPECT_EQ(At(*t, 0, 1), kRed);
  EXPECT_EQ(At(*t, 3, 1), kWhite);
  EXPECT_EQ(t->videoRotationAngle(), 90);
  int w = 0, h = 0;
  std::vector<uint8_t> upright = t->GetUprightPixels32(w, h);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 4);
  // Turned clockwise, the left column becomes the top row.
  EXPECT_EQ(upright[0], 255);
  EXPECT_EQ(upright[1], 0);
  // Pixel (1, 3) of the 2 wide copy starts at byte 28, so this is its green value: 255 means
  // white, where red would have 0.
  EXPECT_EQ(upright[(size_t(3) * 2 + 1) * 4 + 1], 255);
}

// A picture of distinct pixels, turned and flipped by plain loops, independent of the camera's.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Only the red channel tells pixels apart; the other bytes stay 255 in every copy, so whole
  // buffers can be compared.
  uint8_t& Red(int x, int y) { return rgba[(size_t(y) * width + x) * 4]; }
  uint8_t Red(int x, int y) const { return rgba[(size_t(y) * width + x) * 4]; }
  static Shot Numbered(int w, int h) {
    // A 3 x 2 picture holds 1 2 3 over 11 12 13. The numbers are distinct only up to ten columns,
    // and they must fit in a byte.
    Shot p{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.Red(x, y) = uint8_t(10 * y + x + 1);
    return p;
  }
  Shot TurnedClockwise() const {
    // The sides swap, and the pixel at (x, y) moves to (height - 1 - y, x). The rows 1 2 3 and 11
    // 12 13 become 11 1, 12 2 and 13 3.
    Shot out{height, width, std::vector<uint8_t>(rgba.size(), 255)};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.Red(height - 1 - y, x) = Red(x, y);
    return out;
  }
  Shot Mirrored() const {
    Shot out = *this;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.Red(width - 1 - x, y) = Red(x, y);
    return out;
  }
};

// What a sensor mounted at `rotation` delivers of the scene, mirrored or not: the upright copy is
// the scene again.
TEST_F(HostCameraTest, TheUprightCopyUndoesEveryRotationAndTheMirror) {
  auto t = Started();
  const Shot scene = Shot::Numbered(3, 2);
  for (int rotation : {0, 90, 180, 270})
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::to_string(rotation) + (mirrored ? " mirrored" : ""));
      Shot sensor = scene;
      // Turns the scene by what is missing to a full circle, so that the frame's rotation
      // completes it. For 90 the loop runs at 90, 180 and 270, three turns; for 270 it runs once,
      // and for 0 not at all.
      for (int turn = rotation; turn % 360 != 0; turn += 90) sensor = sensor.TurnedClockwise();
      // The mirror is applied last, so the upright copy has to undo it before turning. In the
      // other order, 90 and 270 would come out wrong.
      if (mirrored) sensor = sensor.Mirrored();
      CameraFrameRgba frame{
          sensor.width, sensor.height, sensor.rgba.data(), sensor.width * 4, rotation, 0, mirrored};
      ASSERT_TRUE(camera().PushFrame(frame));
      Frames(1);
      EXPECT_EQ(t->isMirrored(), mirrored);
      int w = 0, h = 0;
      std::vector<uint8_t> upright = t->GetUprightPixels32(w, h);
      ASSERT_EQ(w, scene.width);
      ASSERT_EQ(h, scene.height);
      EXPECT_EQ(upright, scene.rgba);
    }
}

TEST_F(HostCameraTest, BadFramesAreDroppedWithAnError) {
  auto t = Started();
  std::vector<uint8_t> plane(size_t(8192) * 4, 128);
  const uint8_t* p = plane.data();
  for (const CameraFrameYuv420& f : {
           CameraFrameYuv420{0, 8, p, p, p, 8, 4, 1, 0, 0},           // no width
           CameraFrameYuv420{5000, 8, p, p, p, 5000, 2500, 1, 0, 0},  // too wide
           CameraFrameYuv420{8, 8, nullptr, p, p, 8, 4, 1, 0, 0},     // no Y plane
           CameraFrameYuv420{8, 8, p, p, p, 7, 4, 1, 0, 0},           // Y rows overlap
           CameraFrameYuv420{8, 8, p, p, p, 8, 6, 2, 0, 0},           // chroma rows overlap
           CameraFrameYuv420{8, 8, p, p, p, 8, 4, 0, 0, 0},           // no pixel stride
       })
    EXPECT_FALSE(camera().PushFrame(f));
  // Eight RGBA pixels need 32 bytes, so rows 31 bytes apart would overlap.
  EXPECT_FALSE(camera().PushFrame(CameraFrameRgba{8, 8, p, 31, 0, 0}));
  EXPECT_FALSE(camera().PushFrame(CameraFrameRgba{8, 8, nullptr, 32, 0, 0}));
  // Six YUV frames and two RGBA frames, with one error for each.
  EXPECT_EQ(ErrorsContaining("Camera: "), 8);
  Frames(1);
  EXPECT_FALSE(t->didUpdateThisFrame());
}

TEST_F(HostCameraTest, FramesFromAnotherThreadArriveWhole) {
  auto t = Started();
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    std::vector<uint8_t> frame(size_t(320) * 240 * 4);
    for (uint8_t shade = 0; !done; ++shade) {
      // All four bytes of every pixel get the same shade, alpha included, so the check can compare
      // the whole buffer with its first byte. The buffer is refilled right after PushFrame
      // returns, so the service must not go on reading it.
      std::fill(frame.begin(), frame.end(), shade);
      camera().PushFrame(CameraFrameRgba{320, 240, frame.data(), 320 * 4, 0, shade});
    }
  });
  for (int i = 0; i < 50; ++i) {
    Frames(1);
    // A game frame may run before the next push arrives; without an update there is nothing new to
    // check.
    if (!t->didUpdateThisFrame()) continue;
    // One push's pixels only, never half of one and half of the next.
    const auto& px = t->pixels();
    ASSERT_EQ(std::count(px.begin(), px.end(), px.front()), std::ptrdiff_t(px.size()));
  }
  // The flag has to be set before the join, because the pushing loop ends only when it sees it.
  done = true;
  pusher.join();
}

TEST_F(HostCameraTest, ClearingTheHostStopsItAndBringsBackTheVirtualCamera) {
  auto t = Started();
  camera().ClearHost();
  // The running device is stopped within ClearHost itself, while the host can still be told, and
  // not in a later frame.
  EXPECT_EQ(log.calls.back(), "stop back");
  EXPECT_EQ(camera().devices().size(), 2u);
  EXPECT_EQ(camera().devices().front().name, "Virtual back camera");
  // The permission the host was given does not carry over to the virtual camera, which has to be
  // asked anew.
  EXPECT_EQ(camera().permission(), CameraPermission::NotDetermined);
}

}  // namespace
}  // namespace sp
