#pragma once
// The host's web views: the module asks the host to create the view, load its page, place it,
// show, hide and destroy it, each call naming the view by its id, and the host reports back what
// the page did (finished, failed, a message, the user's close) through the WebViewService, from
// any thread; the view handles its reports in its update step.
#include <memory>
#include <optional>

#include "engine/net/web_view.h"
#include "engine/net/web_view_driver.h"

namespace sp {

class HostWebViewDriver final : public WebViewDriver {
 public:
  HostWebViewDriver(std::shared_ptr<const WebViewHost> host, WebViewService& service, int view)
      : host_(std::move(host)), service_(service), view_(view) {}

  void Create() override { Call(&WebViewHost::create); }
  void Load(const std::string& url) override;
  void CancelLoad() override {}
  bool isLoading() const override { return loading_; }
  // Only when the rectangle changed.
  void Place(const ViewRect& rect) override;
  void Show() override { Call(&WebViewHost::show); }
  // The host's view goes at once, whatever the fade.
  void Hide() override { Call(&WebViewHost::hide); }
  void Update(WebView& view) override;
  // Once; the host hears nothing of the view after.
  void Destroy() override;
  bool CloseWithHost() override;

 private:
  template <class Function, class... Args>
  void Call(Function WebViewHost::*call, const Args&... args) {
    if (host_ && (*host_).*call) ((*host_).*call)(view_, args...);
  }

  std::shared_ptr<const WebViewHost> host_;  // empty once destroyed
  WebViewService& service_;
  int view_;
  bool loading_ = false;            // the host has not reported the load's end
  std::optional<ViewRect> placed_;  // the rectangle last sent
};

}  // namespace sp
