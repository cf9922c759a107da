// What the host plays for the module: the camera's picture and permission, page messages and the
// close button of web views, the share sheet, and fingers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/input/gestures.h"
#include "engine/net/web_view.h"
#include "engine/picture/image.h"
#include "engine/share/share.h"
#include "module_fixture.h"
#include "stickerplay/stickerplay.h"

namespace sp::testing {
namespace {

namespace fs = std::filesystem;

class HostInput : public ModuleTest {
 protected:
  void SetUp() override {
    Create();
    folder = fs::path(::testing::TempDir()) / "sp_host_input";
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The base is torn down first, so anything it still does with the module happens while the
    // folder exists.
    ModuleTest::TearDown();
    fs::remove_all(folder);
  }
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return folder / name;
  }
  static Camera& TheCamera() { return Engine::Get().Service<Camera>(); }
  // An open web view in a scene of its own, as the scanner's video player makes one.
  WebView& OpenView() {
    Engine::Get().scenes().Register("Views", [](Scene&) {});
    Engine::Get().scenes().LoadScene("Views");
    // The frame lets the new scene become the active one before the view is created in it.
    Frames(1);
    WebView& view =
        Engine::Get().scenes().activeScene()->CreateObject("View").AddComponent<WebView>();
    view.onMessageReceived.push_back(
        [this](const WebViewMessage& m) { messages.push_back(m.scheme + " " + m.path); });
    return view;
  }

  fs::path folder;
  std::vector<std::string> messages;
};

TEST_F(HostInput, TheCameraFilmsThePictureTheHostShows) {
  Bitmap red{4, 3, std::vector<uint8_t>(4 * 3 * 4, 0)};
  // Four bytes a pixel: red 250 and alpha 255, with green and blue left at 0. PNG is lossless, so
  // the same values can be expected from the camera.
  for (size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = 250, red.rgba[i + 3] = 255;
  fs::path picture = Write("red.png", EncodePng(red));
  fs::path text = Write("notes.txt", {'h', 'i'});

  auto texture = TheCamera().CreateTexture({}, 640, 480, 30);
  auto permission = TheCamera().RequestPermission();
  Frames(1);
  ASSERT_TRUE(permission->granted());
  ASSERT_TRUE(texture->Play());
  EXPECT_TRUE(module->SetCameraPicture(picture.string()));
  // A file that is no picture and a path that does not exist are both refused, and neither
  // displaces the red picture accepted before them, which the pixel checks below still find.
  EXPECT_FALSE(module->SetCameraPicture(text.string()));
  EXPECT_FALSE(module->SetCameraPicture((folder / "missing.png").string()));
  Frames(2);
  // The texture keeps the size it was asked for, not the picture's 4 by 3.
  ASSERT_EQ(texture->width(), 640);
  EXPECT_EQ(texture->pixels()[0], 250);  // the red picture, not the grey of an empty scene
  EXPECT_EQ(texture->pixels()[1], 0);
}

TEST_F(HostInput, TheUsersAnswerToTheCameraQuestionIsTheHosts) {
  module->SetCameraPermission(false);
  auto refused = TheCamera().RequestPermission();
  Frames(1);
  EXPECT_FALSE(refused->granted());
  EXPECT_EQ(TheCamera().permission(), CameraPermission::Denied);
  // A refusal is not final: a request made after the host changes its answer gets the new one. The
  // earlier request object keeps its own result.
  module->SetCameraPermission(true);
  auto granted = TheCamera().RequestPermission();
  Frames(1);
  EXPECT_TRUE(granted->granted());
}

TEST_F(HostInput, PageMessagesAndCloseReachTheOpenView) {
  EXPECT_FALSE(module->DeliverPageMessage("uniwebview://video_ended"));
  EXPECT_FALSE(module->PressWebViewClose());

  WebView& view = OpenView();
  // Closing destroys the view, after which the plain reference must not be used; this Ref turns
  // false instead and shows that it is gone.
  Ref<WebView> alive(&view);
  EXPECT_TRUE(module->DeliverPageMessage("uniwebview://video_ended"));
  EXPECT_TRUE(module->DeliverPageMessage("https://video_ended"));
  // No frame runs between delivery and this check, so messages reach the view's listeners within
  // the call. The text before "://" arrives as the scheme and the rest as the path.
  EXPECT_EQ(messages, (std::vector<std::string>{"uniwebview video_ended", "https video_ended"}));
  EXPECT_TRUE(module->PressWebViewClose());
  EXPECT_FALSE(alive);  // the view closed itself
  EXPECT_FALSE(module->PressWebViewClose());
}

// Fingers that go down and never lift stay bounded: numbers past 31 are refused, and a new
// surface size or the host's cancel releases the ones down.
TEST_F(HostInput, FingersAreNumberedBelow32AndReleasedByCancelOrANewSize) {
  Started();
  Engine::Get().scenes().Register("Bare", [](Scene&) {});  // no interface to take the fingers
  Engine::Get().scenes().LoadScene("Bare");
  Gestures& gestures = Engine::Get().Service<Gestures>();
  // Runs from -1 to 199999, which is 200001 touches. The 32 fingers numbered 0 to 31 are taken and
  // the other 199969 refused, reported together in one error instead of one each.
  for (int finger = -1; finger < 200000; ++finger) module->Touch(0, finger, 100, 100);
  Frames(1);
  EXPECT_EQ(gestures.fingers().size(), std::size_t(stickerplay::Module::kMaxFingers));
  EXPECT_EQ(errors,
            (std::vector<std::string>{"Touch refused: 199969 touches of fingers not numbered 0 "
                                      "to 31"}));
  // Phase 3 is the cancel and lifts finger 0, leaving 31 of 32; finger 1 stays down because its
  // phase is unknown.
  module->Touch(3, 0, 100, 100);
  module->Touch(4, 1, 100, 100);  // no such phase: ignored
  Frames(1);
  EXPECT_EQ(gestures.fingers().size(), 31u);
  module->SetScreenSize(1080, 1920);  // the same size: the fingers stay
  Frames(1);
  EXPECT_EQ(gestures.fingers().size(), 31u);
  module->SetScreenSize(1920, 1080);
  // Sent before any frame has run on the new size. Finger 5 was among those already down, so
  // finding it alone afterwards shows that the resize released the old fingers without losing a
  // touch that followed it.
  module->Touch(0, 5, 200, 200);  // on the new surface
  Frames(1);
  ASSERT_EQ(gestures.fingers().size(), 1u);
  EXPECT_EQ(gestures.fingers()[0]->index, 5);
}

TEST_F(HostInput, SharedFilesReachTheHostsShareSheet) {
  fs::path clip = Write("anthem.mp3", {1, 2, 3});
  ShareSheet& sheet = Engine::Get().Service<ShareSheet>();
  EXPECT_FALSE(sheet.Share({clip.string()}));  // no share sheet until the host has one

  std::vector<stickerplay::ShareRequest> shared;
  module->SetShareCallback([&](const stickerplay::ShareRequest& r) { shared.push_back(r); });
  // With no type given, it is derived from the file's extension, .mp3 to audio/mpeg; a type given
  // by the caller, as in the next call, is passed on unchanged.
  EXPECT_TRUE(sheet.Share({clip.string()}));
  EXPECT_TRUE(sheet.Share({clip.string(), "audio/x-custom", "Our anthem", "Listen"}));
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].path, clip.string());
  EXPECT_EQ(shared[0].mimeType, "audio/mpeg");
  EXPECT_FALSE(shared[0].subject);
  EXPECT_EQ(shared[1].mimeType, "audio/x-custom");
  EXPECT_EQ(shared[1].subject, "Our anthem");
  EXPECT_EQ(shared[1].text, "Listen");

  // An exception from the host's callback does not escape Share: it becomes a failed result
  // carrying the exception's text.
  module->SetShareCallback(
      [](const stickerplay::ShareRequest&) { throw std::runtime_error("No app can take it"); });
  ShareResult refused = sheet.Share({clip.string()});
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, "No app can take it");

  module->SetShareCallback(nullptr);
  EXPECT_FALSE(sheet.available());
}

struct CShares {
  std::vector<std::string> lines;
  // What RecordShare returns to the module: 1 for shared, 0 for not shared.
  int answer = 1;
};

// Subject and text may be null and are recorded as "-", while path and type must be given. Only
// the file's name is kept, so the expected lines do not depend on the temporary folder.
int RecordShare(void* user, const char* path, const char* mime, const char* subject,
                const char* text) {
  auto* shares = static_cast<CShares*>(user);
  shares->lines.push_back(std::string(fs::path(path).filename()) + " " + mime + " " +
                          (subject ? subject : "-") + " " + (text ? text : "-"));
  return shares->answer;
}

TEST(HostInputCApi, CarriesTheSameCalls) {
  std::string folder = ::testing::TempDir() + "sp_host_input_c";
  fs::create_directories(folder);
  std::ofstream(folder + "/clip.mp3") << "x";
  sp_settings settings;
  sp_settings_init(&settings);
  settings.data_folder = folder.c_str();
  sp_module* module = sp_module_create(&settings, nullptr, 0);
  ASSERT_NE(module, nullptr);

  // The file exists but holds a single letter, so it is refused as a picture. It can still be
  // shared below, where its type comes from its name.
  EXPECT_EQ(sp_module_set_camera_picture(module, (folder + "/clip.mp3").c_str()), 0);
  EXPECT_EQ(sp_module_set_camera_picture(module, nullptr), 0);
  sp_module_set_camera_permission(module, 0);
  auto refused = Engine::Get().Service<Camera>().RequestPermission();
  sp_module_frame(module, 1.0 / 30);
  // Being done is checked as well, since a request still waiting for its answer would not be
  // granted either.
  EXPECT_TRUE(refused->isDone());
  EXPECT_FALSE(refused->granted());
  EXPECT_EQ(sp_module_deliver_page_message(module, "uniwebview://video_ended"), 0);
  EXPECT_EQ(sp_module_deliver_page_message(module, nullptr), 0);
  EXPECT_EQ(sp_module_press_web_view_close(module), 0);

  CShares shares;
  sp_module_set_share_callback(module, RecordShare, &shares);
  ShareSheet& sheet = Engine::Get().Service<ShareSheet>();
  EXPECT_TRUE(sheet.Share({folder + "/clip.mp3", std::nullopt, "Anthem"}));
  shares.answer = 0;
  // The callback is still called, so this attempt is recorded too. It can return only a number, so
  // the error text has to come from the module's side.
  ShareResult notShared = sheet.Share({folder + "/clip.mp3"});
  EXPECT_FALSE(notShared);
  EXPECT_FALSE(notShared.error.empty());
  EXPECT_EQ(shares.lines,
            (std::vector<std::string>{"clip.mp3 audio/mpeg Anthem -", "clip.mp3 audio/mpeg - -"}));
  sp_module_set_share_callback(module, nullptr, nullptr);
  EXPECT_FALSE(sheet.available());

  // The app's settings, which the no-camera screen opens: the host hears each request, none
  // once its callback is gone.
  int settingsOpened = 0;
  // A lambda without captures converts to the plain function pointer the C ABI takes; the counter
  // travels through the user pointer.
  sp_module_set_app_settings_callback(
      module, [](void* user) { ++*static_cast<int*>(user); }, &settingsOpened);
  Engine::Get().Service<Camera>().OpenSettings();
  EXPECT_EQ(settingsOpened, 1);
  sp_module_set_app_settings_callback(module, nullptr, nullptr);
  Engine::Get().Service<Camera>().OpenSettings();
  EXPECT_EQ(settingsOpened, 1);

  // Null modules are ignored like every other call of the C ABI.
  EXPECT_EQ(sp_module_set_camera_picture(nullptr, "x.png"), 0);
  sp_module_set_camera_permission(nullptr, 1);
  EXPECT_EQ(sp_module_deliver_page_message(nullptr, "x"), 0);
  EXPECT_EQ(sp_module_press_web_view_close(nullptr), 0);
  sp_module_set_share_callback(nullptr, RecordShare, &shares);
  sp_module_set_app_settings_callback(nullptr, nullptr, nullptr);

  // The module goes before its data folder is deleted.
  sp_module_destroy(module);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sp::testing
