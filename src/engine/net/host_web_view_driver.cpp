/*
 * Passes a web view's commands to the host's callbacks and, in Update, feeds the host's reports
 * back into the view. Load marks the page as loading; a finished or failed report ends that.
 */
#include "engine/net/host_web_view_driver.h"

namespace sp {

void HostWebViewDriver::Load(const std::string& url) {
  loading_ = true;
  Call(&WebViewHost::load, url);
}

void HostWebViewDriver::Place(const ViewRect& rect) {
  if (placed_ == rect) return;
  placed_ = rect;
  Call(&WebViewHost::place, rect);
}

void HostWebViewDriver::Update(WebView& view) {
  for (auto& report : service_.TakeReports(view_)) {
    switch (report.kind) {
      case WebViewService::Report::Finished:
        loading_ = false;
        view.PageFinished(report.code, {});
        break;
      case WebViewService::Report::Failed:
        loading_ = false;
        view.PageFailed(int(report.code), report.text);
        break;
      case WebViewService::Report::Message:
        view.DeliverPageMessage(report.text);
        break;
      case WebViewService::Report::Closed:
        view.RequestClose();
        break;
    }
    // Handling a report may end the view; the rest of the batch is then dropped.
    if (!view.IsAlive()) return;
  }
  // Comes after the reports, so a load that ended in this batch is not announced as started.
  if (loading_) view.PageStarted();
}

void HostWebViewDriver::Destroy() {
  Call(&WebViewHost::destroy);
  // Call skips an empty host, so a second Destroy does nothing.
  host_.reset();
}

bool HostWebViewDriver::CloseWithHost() {
  Destroy();
  return true;
}

}  // namespace sp
