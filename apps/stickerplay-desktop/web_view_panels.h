#pragma once
// The desktop player's web views: it is the module's web-view host, and shows an open view as a
// panel where the module placed it, with the page's address and a close button. Pages are not
// rendered; a sample video page (samples/.../videos/*.html) sends its end message once its clip's
// length has passed since the view was shown, as the page itself would.
#include <stickerplay/module.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player.h"

namespace sp::desktop {

// What the panels report to the module; the real one wraps stickerplay::Module.
class WebViewReports {
 public:
  virtual ~WebViewReports() = default;
  virtual void PageFinished(int view, int statusCode, const std::string& url) = 0;
  virtual void Message(int view, const std::string& url) = 0;
  virtual void Closed(int view) = 0;
};

class WebViewPanels {
 public:
  struct View {
    int id = 0;
    std::string url;
    Rect screen;  // as placed: screen pixels from the top-left
    bool visible = false;
    std::optional<double> endsAt;  // when a video page sends its end message
  };
  struct Options {
    std::filesystem::path samples;  // the folder the content server serves
    int windowWidth = 540, windowHeight = 960;
    int screenWidth = 1080, screenHeight = 1920;
  };

  WebViewPanels(WebViewReports& reports, Options options,
                std::function<void(const std::string&)> say);

  // The callbacks to give the module (SetWebViewHost); `now` is read when a view is shown.
  stickerplay::WebViewHost Host(std::function<double()> now);
  // Sends the end message of every video whose clip has run out by `now` (seconds).
  void Tick(double now);

  const std::vector<View>& views() const { return views_; }
  bool AnyVisible() const;
  // In window pixels.
  Rect Panel(const View& view) const;
  Rect CloseButton(const View& view) const;
  // A click on a shown view's close button reports the user's close; true when it hit one.
  bool Click(float x, float y);
  // The newest view's page message, or its close; false when none is open.
  bool Message(const std::string& url);
  bool Close();
  // The length a sample page declares ("const LENGTH = 6.0;"), found through the URL's path
  // below the samples folder.
  std::optional<double> ClipLength(const std::string& url) const;

  static constexpr float kCloseSize = 36;  // window pixels

 private:
  View* Find(int id);

  WebViewReports& reports_;
  Options options_;
  std::function<void(const std::string&)> say_;
  std::vector<View> views_;  // oldest first
};

}  // namespace sp::desktop
