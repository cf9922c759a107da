/*
 * Answers the module's web-view callbacks from a plain list of views. The callbacks made by Host()
 * edit views_, while clicks and elapsed clips go back through reports_ as closes and messages.
 * Reporting a close leaves the view in the list; the destroy callback is what removes it. The
 * newest view is last, and Message() and Close() address that one.
 */
#include "web_view_panels.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

namespace sp::desktop {

WebViewPanels::WebViewPanels(WebViewReports& reports, Options options,
                             std::function<void(const std::string&)> say)
    : reports_(reports), options_(std::move(options)), say_(std::move(say)) {}

// The callbacks capture this, so the panels must outlive the returned host.
stickerplay::WebViewHost WebViewPanels::Host(std::function<double()> now) {
  stickerplay::WebViewHost host;
  host.create = [this](int id) { views_.push_back({id, {}, {}, false, std::nullopt}); };
  host.load = [this](int id, const std::string& url) {
    if (View* v = Find(id)) v->url = url;
    say_("web view " + std::to_string(id) + ": " + url);
    // Reported at once with status 200; nothing is fetched first.
    reports_.PageFinished(id, 200, url);
  };
  host.place = [this](int id, int x, int y, int w, int h) {
    if (View* v = Find(id)) v->screen = {float(x), float(y), float(w), float(h)};
  };
  host.show = [this, now](int id) {
    View* v = Find(id);
    if (!v || v->visible) return;
    v->visible = true;
    // The length comes from the URL held now, so load has to precede show. Shown at 10.0, a 6.0
    // second clip ends at 16.0; showing it again after a hide starts the clock afresh.
    if (std::optional<double> length = ClipLength(v->url)) v->endsAt = now() + *length;
  };
  host.hide = [this](int id) {
    if (View* v = Find(id)) v->visible = false;
  };
  host.destroy = [this](int id) {
    std::erase_if(views_, [id](const View& v) { return v.id == id; });
  };
  return host;
}

void WebViewPanels::Tick(double now) {
  for (View& v : views_)
    if (v.visible && v.endsAt && now >= *v.endsAt) {
      // Cleared so that the end message goes out once per showing, not on each later tick.
      v.endsAt.reset();
      say_("web view " + std::to_string(v.id) + ": the video ended");
      reports_.Message(v.id, "uniwebview://video_ended");
    }
}

bool WebViewPanels::AnyVisible() const {
  return std::any_of(views_.begin(), views_.end(), [](const View& v) { return v.visible; });
}

Rect WebViewPanels::Panel(const View& view) const {
  // With the default sizes both factors are 0.5. There is no y flip, as views are placed from the
  // top-left.
  const float sx = float(options_.windowWidth) / float(options_.screenWidth);
  const float sy = float(options_.windowHeight) / float(options_.screenHeight);
  return {view.screen.x * sx, view.screen.y * sy, view.screen.width * sx, view.screen.height * sy};
}

Rect WebViewPanels::CloseButton(const View& view) const {
  const Rect p = Panel(view);
  return {p.x + p.width - kCloseSize - 6, p.y + 6, kCloseSize, kCloseSize};
}

bool WebViewPanels::Click(float x, float y) {
  // Newest first, so where close buttons overlap the later view gets the click.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if (it->visible && CloseButton(*it).Contains(x, y)) {
      reports_.Closed(it->id);
      return true;
    }
  return false;
}

bool WebViewPanels::Message(const std::string& url) {
  if (views_.empty()) return false;
  reports_.Message(views_.back().id, url);
  return true;
}

bool WebViewPanels::Close() {
  if (views_.empty()) return false;
  reports_.Closed(views_.back().id);
  return true;
}

std::optional<double> WebViewPanels::ClipLength(const std::string& url) const {
  // The path after "scheme://host:port", without query or fragment; only below the samples.
  static const std::regex address(R"(^[a-zA-Z][a-zA-Z0-9+.-]*://[^/]+(/[^?#]*))");
  std::smatch m;
  if (!std::regex_search(url, m, address)) return std::nullopt;
  const std::string path = m[1].str();
  if (path.find("..") != std::string::npos || path.find("/videos/") == std::string::npos)
    return std::nullopt;
  // The leading slash is dropped because joining an absolute path would replace the samples
  // folder.
  std::ifstream in(options_.samples / path.substr(1), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::regex length(R"(const\s+LENGTH\s*=\s*([0-9]+(\.[0-9]+)?))");
  if (!std::regex_search(page, m, length)) return std::nullopt;
  return std::stod(m[1].str());
}

// The pointer is for immediate use: adding or erasing a view can invalidate it. An unknown id
// gives nullptr.
WebViewPanels::View* WebViewPanels::Find(int id) {
  for (View& v : views_)
    if (v.id == id) return &v;
  return nullptr;
}

}  // namespace sp::desktop
