#pragma once
// The web view model: the stand-in driver when the host has not set its web views. A page load
// is a real GET through the engine's HttpService; the page-finished event fires when the answer
// has arrived, with its status (404 included) and body, and a load that gets no answer raises the
// error event instead. Pages are not rendered or run: what a page would do, sending a message to
// the application or the user pressing back, the host simulator delivers through the view's
// DeliverPageMessage and RequestClose (or through the WebViewService, to the view on top).
#include "engine/net/http.h"
#include "engine/net/web_view_driver.h"

namespace sp {

class ModelWebViewDriver final : public WebViewDriver {
 public:
  explicit ModelWebViewDriver(WebView& view) : view_(view) {}

  void Create() override {}
  void Load(const std::string& url) override;
  void CancelLoad() override;
  bool isLoading() const override { return request_ != nullptr; }
  void Place(const ViewRect&) override {}
  // The fade is what the module itself draws.
  void Show() override {}
  void Hide() override {}
  void Update(WebView& view) override;
  void Destroy() override { CancelLoad(); }
  bool CloseWithHost() override { return false; }

 private:
  WebView& view_;
  HttpRequestPtr request_;
};

}  // namespace sp
