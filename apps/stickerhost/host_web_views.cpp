/*
 * Stands in for a phone's browser views: each call the module makes is printed, and page loads are
 * reported as finished at once. The create and destroy callbacks keep a list of open views, and
 * Message and Close address the last one in it. The callbacks capture this, so the destructor
 * clears them from the module.
 */
#include "host_web_views.h"

#include <algorithm>

namespace sp::host {

HostWebViews::HostWebViews(stickerplay::Module& module, Output& output)
    : module_(module), output_(output) {
  auto line = [this](const std::string& text) { output_.Line("webview", text); };
  stickerplay::WebViewHost host;
  host.create = [this, line](int view) {
    open_.push_back(view);
    line("create " + std::to_string(view));
  };
  host.load = [this, line](int view, const std::string& url) {
    line("load " + std::to_string(view) + " " + url);
    module_.WebViewPageFinished(view, 200, url);
  };
  host.place = [line](int view, int x, int y, int w, int h) {
    line("place " + std::to_string(view) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(w) + " " + std::to_string(h));
  };
  host.show = [line](int view) { line("show " + std::to_string(view)); };
  host.hide = [line](int view) { line("hide " + std::to_string(view)); };
  host.destroy = [this, line](int view) {
    std::erase(open_, view);
    line("destroy " + std::to_string(view));
  };
  module_.SetWebViewHost(std::move(host));
}

HostWebViews::~HostWebViews() {
  module_.ClearWebViewHost();
}

bool HostWebViews::Message(const std::string& url) {
  if (open_.empty()) return false;
  module_.WebViewMessage(open_.back(), url);
  return true;
}

bool HostWebViews::Close() {
  if (open_.empty()) return false;
  // Reports the press and leaves the list alone; the view is dropped when the module calls
  // destroy.
  module_.WebViewClosed(open_.back());
  return true;
}

}  // namespace sp::host
