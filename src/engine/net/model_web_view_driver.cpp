/*
 * Holds at most one page request and turns its outcome into view events from Update, which polls
 * it without waiting.
 */
#include "engine/net/model_web_view_driver.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/net/http_service.h"
#include "engine/net/web_view.h"

namespace sp {

void ModelWebViewDriver::Load(const std::string& url) {
  CancelLoad();
  request_ = view_.gameObject().engine().Service<HttpService>().Get(url);
}

void ModelWebViewDriver::CancelLoad() {
  if (!request_) return;
  view_.gameObject().engine().Service<HttpService>().Abort(request_);
  // The aborted request would end as a network error; with the pointer dropped, Update raises no
  // event for it.
  request_ = nullptr;
}

void ModelWebViewDriver::Update(WebView& view) {
  if (!request_) return;
  view.PageStarted();
  // A handler may have loaded another page, or destroyed the view.
  if (!view.IsAlive() || !request_ || !request_->isDone()) return;
  // Emptied before the event, so the outcome is reported once and a page the handler loads stays
  // in request_.
  HttpRequestPtr done = std::exchange(request_, nullptr);
  if (done->isNetworkError()) {
    view.PageFailed(kWebViewErrorNetwork, done->error());
  } else {
    view.PageFinished(done->responseCode(), done->text());
  }
}

}  // namespace sp
