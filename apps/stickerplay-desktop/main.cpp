// stickerplay-desktop: the module in a 540 x 960 window, as a collector sees it on a phone. It
// acts as the host: the sample content and the recognition stand-in run inside, the host's
// callbacks go to the console, the mouse is a finger and keys open the experiences.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <png.h>
#include <stickerplay/module.hpp>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "local_server.h"
#include "output.h"
#include "player.h"
#include "recognizer.h"
#include "web_view_panels.h"

namespace sp::desktop {
namespace {

namespace fs = std::filesystem;

// The module's frames, the menu picture and the screenshot are all made at this size, so a window
// pixel matches one pixel in each of them.
constexpr int kWindowWidth = 540, kWindowHeight = 960;
// When the fonts are not there, TTF_OpenFont returns null and Overlay::Text draws nothing; the
// menu's boxes still appear.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu";

const char* kKeys =
    "keys: 1 right-to-left text, 2 dice football, 3 wall-flick, 4 scanner, Esc back to the "
    "start;\n      Tab (or L) language (en, it, he), C next camera picture, V video ended, X close "
    "the "
    "web view;\n      mouse: drag = finger, click = tap; in the right-to-left scene typing "
    "goes to Input.";

// Joins the module to the player and to the web view panels: calls from the player go on to the
// module, and what the panels report comes back to it through the WebViewReports methods. The
// panels need this adapter when they are built, so they are handed over afterwards with
// UseWebViews. Until then page messages and closes go straight to the module.
class ModuleAdapter : public PlayerModule, public WebViewReports {
 public:
  explicit ModuleAdapter(stickerplay::Module& module) : module_(module) {}
  void UseWebViews(WebViewPanels* panels) { panels_ = panels; }
  void Send(const std::string& object, const std::string& method,
            const std::string& text) override {
    module_.SendMessage(object, method, text);
  }
  void Touch(int phase, int finger, float x, float y) override {
    module_.Touch(phase, finger, x, y);
  }
  bool SetText(const std::string& path, const std::string& text) override {
    return module_.SetText(path, text);
  }
  bool SetCameraPicture(const std::string& path) override { return module_.SetCameraPicture(path); }
  bool DeliverPageMessage(const std::string& url) override {
    return panels_ ? panels_->Message(url) : module_.DeliverPageMessage(url);
  }
  bool PressWebViewClose() override {
    return panels_ ? panels_->Close() : module_.PressWebViewClose();
  }
  void PageFinished(int view, int statusCode, const std::string& url) override {
    module_.WebViewPageFinished(view, statusCode, url);
  }
  void Message(int view, const std::string& url) override { module_.WebViewMessage(view, url); }
  void Closed(int view) override { module_.WebViewClosed(view); }

 private:
  stickerplay::Module& module_;
  WebViewPanels* panels_ = nullptr;
};

// The module's sound through SDL: the device's thread pulls the mix straight from the module.
class SdlSound {
 public:
  // Each step that fails reports why and returns with device_ at 0, so the program goes on without
  // sound and the destructor has nothing to undo.
  SdlSound(stickerplay::Module& module, const std::function<void(const std::string&)>& say)
      : module_(module) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      say(std::string("no sound: ") + SDL_GetError());
      return;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    // Runs on SDL's audio thread. `user` is this object, whose address must stay the same while
    // the device is open.
    want.callback = [](void* user, Uint8* stream, int bytes) {
      auto* self = static_cast<SdlSound*>(user);
      // A frame is two floats, 8 bytes, so a buffer of 512 frames arrives as 4096 bytes.
      const int frames = bytes / int(sizeof(float) * 2);
      // When the module renders nothing the buffer still has to be filled, and zero bytes are
      // silence in float samples.
      if (!self->module_.RenderAudio(reinterpret_cast<float*>(stream), frames))
        std::fill(stream, stream + bytes, Uint8(0));
    };
    want.userdata = this;
    SDL_AudioSpec got{};
    // The final 0 allows no changes to the format: SDL converts where the hardware differs, so the
    // callback can count on stereo floats. The device opens paused and makes no callbacks yet.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device_ == 0) {
      say(std::string("no sound: ") + SDL_GetError());
      return;
    }
    // Attached while the device is still paused, so the module knows the rate before the first
    // RenderAudio.
    if (!module_.AttachAudioOutput(got.freq, got.channels)) {
      say("no sound: the module refused " + std::to_string(got.freq) + " Hz");
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      return;
    }
    SDL_PauseAudioDevice(device_, 0);
  }
  ~SdlSound() {
    // The device's thread stops before the module lets go of the output.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (device_ != 0) module_.DetachAudioOutput();
  }
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

 private:
  stickerplay::Module& module_;
  SDL_AudioDeviceID device_ = 0;
};

// Writes 8-bit RGBA rows, top row first; rgba must hold width * height * 4 bytes. False covers a
// file that cannot be opened, a libpng error and a failed close.
bool WritePng(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero value, which skips the block. `ok`
  // is set after the last call that can jump, so it is still false then.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, rgba.data() + static_cast<size_t>(y) * width * 4);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even after an error; its result also catches
  // data that failed to be written when the buffer was flushed.
  return std::fclose(file) == 0 && ok;
}

// Text drawn once into a texture.
struct Caption {
  // Null when the text could not be rendered; Text keeps such an entry too, so it does not try
  // again on each frame.
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
};

// Draws the menu and the web view panels with the renderer it is given. Its cached textures belong
// to that renderer, so the overlay must be destroyed first.
class Overlay {
 public:
  Overlay(SDL_Renderer* renderer) : renderer_(renderer) {
    if (TTF_Init() != 0) return;
    ttf_ = true;
    title_ = TTF_OpenFont((std::string(kFontFolder) + "/DejaVuSans-Bold.ttf").c_str(), 40);
    row_ = TTF_OpenFont((std::string(kFontFolder) + "/DejaVuSans-Bold.ttf").c_str(), 24);
    small_ = TTF_OpenFont((std::string(kFontFolder) + "/DejaVuSans.ttf").c_str(), 16);
  }
  ~Overlay() {
    for (auto& [key, caption] : captions_)
      if (caption.texture) SDL_DestroyTexture(caption.texture);
    for (TTF_Font* f : {title_, row_, small_})
      if (f) TTF_CloseFont(f);
    if (ttf_) TTF_Quit();
  }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // The start menu, over the start scene.
  void DrawMenu(const Player& player) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    Text(title_, "stickerplay", kWindowWidth / 2, 200, {255, 255, 255, 255});
    Text(small_, "open an experience: click it or press its key", kWindowWidth / 2, 262,
         {190, 200, 220, 255});
    const SDL_Color colours[] = {{0x2E, 0x7D, 0x32, 255},
                                 {0x15, 0x65, 0xC0, 255},
                                 {0xEF, 0x6C, 0x00, 255},
                                 {0x6A, 0x1B, 0x9A, 255}};
    const auto& experiences = Experiences();
    for (size_t i = 0; i < experiences.size(); ++i) {
      const Rect r = player.MenuRow(i);
      // The colours repeat when there are more experiences than colours: index 4 gets the first
      // one again.
      const SDL_Color c = colours[i % std::size(colours)];
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 235);
      const SDL_Rect box{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                         static_cast<int>(r.height)};
      SDL_RenderFillRect(renderer_, &box);
      Text(row_, experiences[i].key + "   " + experiences[i].title,
           static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2),
           {255, 255, 255, 255});
    }
    Text(small_, "Esc start   L language   C camera picture   V / X web view", kWindowWidth / 2,
         890, {190, 200, 220, 255});
  }

  // Every shown web view as a panel: its address on top, a close button in the corner.
  void DrawWebViews(const WebViewPanels& panels) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    for (const auto& view : panels.views()) {
      if (!view.visible) continue;
      const Rect p = panels.Panel(view);
      const SDL_Rect box{int(p.x), int(p.y), int(p.width), int(p.height)};
      SDL_SetRenderDrawColor(renderer_, 0x20, 0x24, 0x2C, 240);
      SDL_RenderFillRect(renderer_, &box);
      SDL_SetRenderDrawColor(renderer_, 0xFF, 0xFF, 0xFF, 255);
      SDL_RenderDrawRect(renderer_, &box);
      const SDL_Rect bar{box.x, box.y, box.w, 48};
      SDL_SetRenderDrawColor(renderer_, 0x37, 0x47, 0x4F, 255);
      SDL_RenderFillRect(renderer_, &bar);
      // Keeps the end of a long address: 60 bytes become "..." and the last 45, which is 48 in
      // all.
      std::string address =
          view.url.size() > 48 ? "..." + view.url.substr(view.url.size() - 45) : view.url;
      // Centred in the bar less its rightmost 48 pixels, so the address keeps clear of the close
      // button's corner.
      Text(small_, address, box.x + (box.w - 48) / 2, box.y + 24, {255, 255, 255, 255});
      const Rect c = panels.CloseButton(view);
      const SDL_Rect close{int(c.x), int(c.y), int(c.width), int(c.height)};
      SDL_SetRenderDrawColor(renderer_, 0xC6, 0x28, 0x28, 255);
      SDL_RenderFillRect(renderer_, &close);
      Text(row_, "X", close.x + close.w / 2, close.y + close.h / 2, {255, 255, 255, 255});
      Text(row_, view.endsAt ? "video playing" : "web page", box.x + box.w / 2, box.y + box.h / 2,
           {190, 200, 220, 255});
    }
  }

 private:
  // Draws text centred on cx, cy. Each text is rendered once for its font and kept in captions_
  // until the overlay goes, so a repeated line costs one texture copy. Colour is not part of the
  // key: a text keeps the colour of its first drawing in that font.
  void Text(TTF_Font* font, const std::string& text, int cx, int cy, SDL_Color color) {
    if (!font) return;
    const std::string key = std::to_string(reinterpret_cast<uintptr_t>(font)) + text;
    auto it = captions_.find(key);
    if (it == captions_.end()) {
      Caption caption;
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), color)) {
        caption.texture = SDL_CreateTextureFromSurface(renderer_, s);
        caption.width = s->w;
        caption.height = s->h;
        SDL_FreeSurface(s);
      }
      it = captions_.emplace(key, caption).first;
    }
    const Caption& c = it->second;
    if (!c.texture) return;
    const SDL_Rect at{cx - c.width / 2, cy - c.height / 2, c.width, c.height};
    SDL_RenderCopy(renderer_, c.texture, nullptr, &at);
  }

  SDL_Renderer* renderer_;
  bool ttf_ = false;
  TTF_Font* title_ = nullptr;
  TTF_Font* row_ = nullptr;
  TTF_Font* small_ = nullptr;
  std::map<std::string, Caption> captions_;
};

// Removes a folder made for this run when the run ends.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp creates the folder and writes its final name over the six X characters, so the
    // string has to be writable and is the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "stickerplay-desktop-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The start menu over a GL frame: drawn by SDL's software renderer into a picture with
// premultiplied alpha, then laid over the window as one textured quad.
class GlMenuLayer {
 public:
  // Builds the program, the quad and the texture. The GL context must be current here, in Draw and
  // in the destructor.
  GlMenuLayer() {
    // The picture's first row is its top, while clip space y grows upward, so v is flipped: y = 1
    // gives v = 0 and y = -1 gives v = 1.
    const char* vs = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
out vec2 vUv;
void main() {
  vUv = vec2((aPosition.x + 1.0) * 0.5, (1.0 - aPosition.y) * 0.5);
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";
    const char* fs = R"(#version 300 es
precision mediump float;
uniform sampler2D uTexture;
in vec2 vUv;
out vec4 outColor;
void main() { outColor = texture(uTexture, vUv); }
)";
    program_ = glCreateProgram();
    for (auto [type, source] :
         {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program_);
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The picture is as large as the window, so each texel lands on one pixel. The default
    // minifying filter expects mipmaps, and without them the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~GlMenuLayer() {
    glDeleteTextures(1, &texture_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
  }
  GlMenuLayer(const GlMenuLayer&) = delete;
  GlMenuLayer& operator=(const GlMenuLayer&) = delete;

  // The picture must be RGBA bytes with no gap between rows; at 540 pixels a row is 2160 bytes,
  // already a multiple of the unpack alignment.
  void Draw(const SDL_Surface& picture) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.w, picture.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.pixels);
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glEnable(GL_BLEND);
    // Drawing with alpha onto a transparent black picture leaves colours already multiplied by
    // their alpha, so the source factor is one; multiplying again would darken the boxes and the
    // edges of the text.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Blending and the bindings are put back so they do not carry over into the module's next
    // frame.
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

 private:
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
};

// The window drawn through OpenGL ES 3.0 (multisampled where the display has it); null when the
// display offers no such context.
struct GlWindow {
  // Plain handles without a destructor: the caller deletes the context and then the window.
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  static std::optional<GlWindow> Open() {
    // Four samples are tried first, then none.
    for (int samples : {4, 0}) {
      // SDL picks the pixel format as it creates the window, so the attributes have to be set
      // before that and the window made anew for the second attempt.
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples ? 1 : 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
      SDL_Window* window =
          SDL_CreateWindow("stickerplay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           kWindowWidth, kWindowHeight, SDL_WINDOW_OPENGL);
      if (!window) continue;
      if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        SDL_GL_SetSwapInterval(0);  // the loop keeps its own pace
        return GlWindow{window, context};
      }
      SDL_DestroyWindow(window);
    }
    return std::nullopt;
  }
};

// The window as shown, rows top to bottom, read back before the swap.
std::vector<uint8_t> ReadGlWindow() {
  const size_t row = static_cast<size_t>(kWindowWidth) * 4;
  std::vector<uint8_t> bottomUp(row * kWindowHeight), rgba(row * kWindowHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL returns the bottom row first, so row 0 of the result is row 959 of what was read.
  for (int y = 0; y < kWindowHeight; ++y)
    std::copy_n(&bottomUp[row * (kWindowHeight - 1 - y)], row, &rgba[row * y]);
  return rgba;
}

// Empty `data` means a temporary folder, `open` 0 no experience at start, and `frames` 0 no limit.
struct Options {
  std::string samples = SP_SOURCE_DIR "/samples";
  std::string platform = "android";
  bool development = false;
  bool logs = false;
  std::string data;
  int open = 0;
  long frames = 0;
  std::string screenshot;
  bool software = false;
  bool everyFrame = false;
};

// Sets up the servers, the module, the window and then the loop. Locals go in reverse order of
// declaration, and several callbacks hold references to earlier ones, so moving a declaration can
// leave a callback with a dead object.
int Run(int argc, char** argv) {
  Options options;
  CLI::App app{
      "stickerplay-desktop: the stickerplay module in a 540 x 960 window, with the sample\n"
      "content and the recognition stand-in running inside. Host callbacks go to the console."};
  app.footer(kKeys);
  app.add_option("--samples", options.samples, "Sample content folder served to the module")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory.description(""))
      ->capture_default_str();
  app.add_option("--platform", options.platform,
                 "android, linux-editor, osx-editor or windows-editor")
      ->check(CLI::IsMember({"android", "linux-editor", "osx-editor", "windows-editor"})
                  .description(""))
      ->type_name("NAME")
      ->capture_default_str();
  app.add_flag("--development", options.development, "Development build: the module keeps logging");
  app.add_flag("--logs", options.logs, "Print the module's log lines");
  app.add_option("--data", options.data, "Persistent data folder (default: a temporary one)")
      ->type_name("DIR");
  app.add_option("--open", options.open, "Open experience N (1 to 4) at start")
      ->type_name("N")
      ->check(CLI::Range(1, 4).description(""));
  app.add_option("--frames", options.frames, "Quit after N frames")
      ->type_name("N")
      ->check(CLI::PositiveNumber.description(""));
  app.add_option("--screenshot", options.screenshot, "At exit, write the window as a PNG")
      ->type_name("FILE");
  app.add_flag("--every-frame", options.everyFrame,
               "Draw every display frame instead of only the frames the module asks for (also "
               "with --frames, which counts display frames)");
  app.add_flag("--software", options.software,
               "Show the software renderer's pictures instead of drawing through OpenGL ES "
               "(also taken when the display has no OpenGL ES 3.0)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error. A help request yields 0, while the library's own
    // error codes are folded into 2.
    return app.exit(e) == 0 ? 0 : 2;
  }

  host::Output output(std::cout);
  // Guards `output`, which callbacks and the main loop share. It is not recursive, so `say` must
  // not be called with the lock held.
  std::mutex outputMutex;
  auto say = [&](const std::string& line) {
    std::lock_guard lock(outputMutex);
    output.Line("player", line);
  };

  // Declared ahead of the servers and the module, so the folder is removed after they have been
  // destroyed. A folder given with --data is left in place.
  std::optional<TemporaryFolder> temporary;
  fs::path data = options.data;
  if (data.empty()) {
    temporary.emplace();
    data = temporary->path();
  }

  // Servers first: the module talks to them from its first frame on, and stops before them.
  const fs::path samples = fs::absolute(options.samples);
  host::ContentServer content(samples);
  host::LineRelay relay;
  relay.SetWaiting(false);
  std::unique_ptr<host::Recognizer> recognizer;
  // Without this folder the recognizer stays null, the endpoint settings keep their defaults, and
  // ${RECOGNITION} becomes a known variable without a value, which makes its use an error giving
  // the reason below.
  if (fs::is_directory(samples / "scanner" / "recognition")) {
    host::Recognizer::Options recognition;
    recognition.items = samples / "scanner" / "recognition";
    // The recognizer's lines are posted to the relay and written out later by the main loop, which
    // drains it after each module frame.
    recognizer = std::make_unique<host::Recognizer>(
        std::move(recognition), [&relay](const std::string& line) { relay.Post(line); });
  }
  host::Variables variables;
  variables["CONTENT"] = {content.BaseAddress(), ""};
  variables["RECOGNITION"] = {recognizer ? std::optional(recognizer->BaseAddress()) : std::nullopt,
                              "needs the recognition items in samples/scanner/recognition"};

  stickerplay::Settings settings;
  settings.dataFolder = data.string();
  settings.platform = options.platform;
  settings.developmentBuild = options.development;
  settings.sampleContentBase = content.BaseAddress();
  if (recognizer) {
    settings.recognitionEndpoint = recognizer->BaseAddress();
    settings.caBundle = recognizer->caBundle().string();
  }
  const bool logs = options.logs;
  stickerplay::Module module(settings, [&](bool isError, const std::string& text) {
    if (!logs) return;
    std::lock_guard lock(outputMutex);
    output.Log(isError, text);
  });
  module.SetHostCallback([&](const std::string& method, const std::optional<std::string>& arg) {
    std::lock_guard lock(outputMutex);
    output.Host(method, arg);
  });
  module.SetShareCallback(
      [&](const stickerplay::ShareRequest& request) { say("share: " + request.path); });
  // A desktop has no app settings page to open: the scanner's no-camera button says so.
  module.SetAppSettingsCallback([&] { say("the app's settings would open here"); });

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::cerr << "error: SDL_Init: " << SDL_GetError() << "\n";
    return 1;
  }
  // Drawn through GL by default, as a phone app shows the module in its GL surface.
  std::optional<GlWindow> gl = options.software ? std::nullopt : GlWindow::Open();
  const SDL_GLContext glContext = gl ? gl->context : nullptr;
  if (!options.software && !gl) say(std::string("no OpenGL ES 3.0 window: ") + SDL_GetError());
  SDL_Window* window =
      gl ? gl->window
         : SDL_CreateWindow("stickerplay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            kWindowWidth, kWindowHeight, 0);
  // RGBA32 means the bytes R, G, B, A in memory on either byte order, which is what the GL upload
  // in GlMenuLayer reads.
  SDL_Surface* menuPicture = gl ? SDL_CreateRGBSurfaceWithFormat(0, kWindowWidth, kWindowHeight, 32,
                                                                 SDL_PIXELFORMAT_RGBA32)
                                : nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;
  if (gl) {
    // In GL mode this renderer draws into the menu picture in memory; the window itself belongs to
    // GL.
    renderer = menuPicture ? SDL_CreateSoftwareRenderer(menuPicture) : nullptr;
  } else {
    renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    frame = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                         SDL_TEXTUREACCESS_STREAMING, kWindowWidth, kWindowHeight)
                     : nullptr;
  }
  // A null window ends here too, because it leaves the renderer null. What was created is
  // released, the context before its window.
  if (!renderer || (!gl && !frame)) {
    std::cerr << "error: cannot open the window: " << SDL_GetError() << "\n";
    if (renderer) SDL_DestroyRenderer(renderer);
    if (menuPicture) SDL_FreeSurface(menuPicture);
    if (glContext) SDL_GL_DeleteContext(glContext);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  if (gl) say("drawing through OpenGL ES");
  std::optional<GlMenuLayer> menuLayer;
  if (gl) menuLayer.emplace();
  int status = 0;
  {
    // The block ends before the renderer, window and context are destroyed, since the overlay's
    // textures and the callbacks set below must be gone by then.
    Overlay overlay(renderer);
    ModuleAdapter adapter(module);
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [started] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    WebViewPanels panels(
        adapter,
        {samples, kWindowWidth, kWindowHeight, settings.screenWidth, settings.screenHeight}, say);
    module.SetWebViewHost(panels.Host(seconds));
    adapter.UseWebViews(&panels);
    // The module outlives the panels: it must stop calling them first.
    struct ClearWebViews {
      stickerplay::Module& module;
      ~ClearWebViews() { module.ClearWebViewHost(); }
    } clearWebViews{module};
    SdlSound sound(module, say);
    Player player(adapter,
                  {samples, variables, kWindowWidth, kWindowHeight, settings.screenWidth,
                   settings.screenHeight},
                  say);
    std::cout << kKeys << "\n";
    if (options.open > 0) player.Open(static_cast<size_t>(options.open - 1));
    SDL_StartTextInput();

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::vector<uint8_t> rgba;
    bool running = true;
    // Frames only when the module asks for one: its wake callback, from any thread, posts an
    // event that ends the wait for the next one.
    const bool onDemand = !options.everyFrame && options.frames == 0;
    // Uint32(-1) means SDL has no event numbers left; then no wake callback is set.
    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    if (onDemand && wakeEvent != Uint32(-1))
      module.SetWakeCallback([wakeEvent] {
        SDL_Event wake{};
        wake.type = wakeEvent;
        SDL_PushEvent(&wake);
      });
    struct ClearWake {
      stickerplay::Module& module;
      ~ClearWake() { module.SetWakeCallback(nullptr); }
    } clearWake{module};
    auto handle = [&](const SDL_Event& event) {
      switch (event.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_KEYDOWN:
          if (!event.key.repeat) player.Key(SDL_GetKeyName(event.key.keysym.sym));
          break;
        case SDL_TEXTINPUT:
          player.Text(event.text.text);
          break;
        case SDL_MOUSEBUTTONDOWN:
          // The panels lie on top, so they are asked first; a click they take does not reach the
          // player.
          if (event.button.button == SDL_BUTTON_LEFT &&
              panels.Click(float(event.button.x), float(event.button.y)))
            break;
          if (event.button.button == SDL_BUTTON_LEFT)
            player.MouseDown(static_cast<float>(event.button.x),
                             static_cast<float>(event.button.y));
          break;
        case SDL_MOUSEMOTION:
          player.MouseMove(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
          break;
        case SDL_MOUSEBUTTONUP:
          if (event.button.button == SDL_BUTTON_LEFT)
            player.MouseUp(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
          break;
        default:
          break;
      }
    };
    std::optional<Clock::time_point> dueAt = Clock::now();  // none: not until woken
    for (long count = 0; running; ++count) {
      SDL_Event event;
      bool woken = false;
      if (onDemand && !(dueAt && *dueAt <= Clock::now())) {
        // A web-view panel's video ends by the wall clock, so one that shows keeps the ticks.
        int timeout = panels.AnyVisible() ? 16 : -1;
        if (dueAt) {
          // Rounded up, as rounding down would end the wait just before the frame is due. With 40
          // ms left the wait is 40 ms, or 16 ms while a panel shows; -1 waits for an event without
          // limit.
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(*dueAt - Clock::now());
          timeout = timeout < 0 ? int(left.count()) : std::min(timeout, int(left.count()));
        }
        if (SDL_WaitEventTimeout(&event, timeout)) {
          woken = true;
          handle(event);
        }
      }
      // Takes everything that is queued, so a burst of mouse moves leads to one frame.
      while (SDL_PollEvent(&event)) {
        woken = true;
        handle(event);
      }
      const auto now = Clock::now();
      // The wait ran out for the panels' sake and the module is not due: tick them and draw
      // nothing. `last` stays, so the next dt covers this time as well.
      if (onDemand && !woken && !(dueAt && *dueAt <= now)) {
        panels.Tick(seconds());
        continue;
      }
      // Following the module, the whole gap it asked for is its time; else a stall is cut.
      const double gap = std::chrono::duration<double>(now - last).count();
      // When every frame is drawn, a stall of 0.5 s advances the module by 0.1 s; on demand, a 0.5
      // s sleep advances it by 0.5 s.
      const double dt = onDemand ? gap : std::min(gap, 0.1);
      last = now;
      module.Frame(dt);
      relay.Drain([&](const std::string& line) {
        std::lock_guard lock(outputMutex);
        output.Line("recognizer", line);
      });
      player.Tick();
      panels.Tick(seconds());

      // count starts at 0, so --frames 3 ends at count 2. Such a run is never on demand, so no
      // pass goes by without drawing.
      const bool last_frame = options.frames > 0 && count + 1 >= options.frames;
      std::vector<uint8_t> shown;
      if (gl) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // When the module draws nothing, the back buffer may hold anything after a swap, so it is
        // cleared to black.
        if (!module.RenderGl(kWindowWidth, kWindowHeight)) {
          glClearColor(0, 0, 0, 1);
          glClear(GL_COLOR_BUFFER_BIT);
        }
        if (!player.current() || panels.AnyVisible()) {
          // Transparent black lets the module's frame show wherever the menu and panels draw
          // nothing, and wipes what the picture held before.
          SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
          SDL_RenderClear(renderer);
          if (!player.current()) overlay.DrawMenu(player);
          overlay.DrawWebViews(panels);
          menuLayer->Draw(*menuPicture);
        }
        if (last_frame && !options.screenshot.empty()) shown = ReadGlWindow();
        SDL_GL_SwapWindow(window);
      } else {
        // On false the texture is left alone, so the previous picture is shown again.
        if (module.RenderFrame(kWindowWidth, kWindowHeight, rgba))
          SDL_UpdateTexture(frame, nullptr, rgba.data(), kWindowWidth * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, frame, nullptr, nullptr);
        if (!player.current()) overlay.DrawMenu(player);
        overlay.DrawWebViews(panels);
        if (last_frame && !options.screenshot.empty()) {
          shown.resize(static_cast<size_t>(kWindowWidth) * kWindowHeight * 4);
          if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shown.data(),
                                   kWindowWidth * 4) != 0)
            shown.clear();
        }
        SDL_RenderPresent(renderer);
      }
      // An empty `shown` means the read-back failed, and it counts as a failed write: exit status
      // 1.
      if (last_frame && !options.screenshot.empty() &&
          (shown.empty() || !WritePng(options.screenshot, kWindowWidth, kWindowHeight, shown))) {
        std::cerr << "error: cannot write " << options.screenshot << "\n";
        status = 1;
      }
      if (last_frame) running = false;

      // A negative value asks for no frame, so dueAt stays empty and the loop sleeps until an
      // event. Zero becomes 1/60 s, and 0.5 sets the next frame half a second after this one
      // began.
      const double after = module.NextFrameSeconds();
      dueAt.reset();
      if (after >= 0)
        dueAt = now + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(std::max(after, 1.0 / 60)));
      // About 60 frames a second; rendering takes part of it.
      const auto next = now + std::chrono::microseconds(16667);
      // If the frame took 5 ms, 11.667 ms remain and are cut to 11. The sign is tested because a
      // negative count would turn into a huge delay as Uint32.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
      if (left.count() > 0) SDL_Delay(static_cast<Uint32>(left.count()));
    }
    SDL_StopTextInput();
  }
  menuLayer.reset();  // its GL objects go before the context
  // Each object goes before the one it depends on: the texture before its renderer, the renderer
  // before the picture it draws into, the context before the window.
  if (frame) SDL_DestroyTexture(frame);
  SDL_DestroyRenderer(renderer);
  if (menuPicture) SDL_FreeSurface(menuPicture);
  if (glContext) SDL_GL_DeleteContext(glContext);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}

}  // namespace
}  // namespace sp::desktop

int main(int argc, char** argv) {
  // Catching here also guarantees that the stack is unwound, so destructors such as
  // TemporaryFolder's run. An exception ends with status 1, a bad command line with 2.
  try {
    return sp::desktop::Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
