/*
 * Keeps the state of each embedded web view and hands the showing of pages to a replaceable
 * driver. A view starts with a model driver; on waking it registers with the service, gets an id
 * and may swap that driver for a host one. Host reports can arrive on any thread, so they wait in
 * a locked queue until they are taken by view id. Page results come back through the Page* calls,
 * which store state first and then raise events. Since a handler may destroy the view, liveness is
 * checked again after each point where handlers run.
 */
#include "engine/net/web_view.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/base/text_encoding.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/host_web_view_driver.h"
#include "engine/net/http.h"
#include "engine/net/model_web_view_driver.h"

namespace sp {
namespace {

bool IsSchemeChar(char c) {
  // The cast matters: isalnum has undefined behaviour for a negative char, which a byte above 127
  // can be.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Copies the list first: a handler may add or remove handlers, or destroy the view.
template <class List, class... Args>
void Raise(const WebView& view, const List& handlers, const char* event, const Args&... args) {
  auto copy = handlers;
  for (auto& handler : copy) {
    if (!view.IsAlive()) return;
    if (handler) Engine::Guard(std::string("WebView.") + event, [&] { handler(args...); });
  }
}

}  // namespace

std::string WebViewMessage::ArgsText() const {
  boost::json::object o;
  for (auto& [key, value] : args) o[key] = value;
  return boost::json::serialize(o);
}

std::optional<WebViewMessage> ParseWebViewMessage(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::nullopt;
  for (size_t i = 0; i < colon; ++i)
    if (!IsSchemeChar(url[i])) return std::nullopt;

  WebViewMessage m;
  m.rawMessage = std::string(url);
  m.scheme = Lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (rest.starts_with("//")) rest.remove_prefix(2);
  // The fragment goes before the query is looked for, so a '?' behind the '#' is not taken for the
  // start of arguments.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view query;
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  m.path = PercentDecode(rest, false);
  while (!query.empty()) {
    // Splitting comes before decoding, so an encoded "%26" stays inside its value: "a=1%262" is
    // one argument with the value "1&2".
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    // The first '=' splits the pair: "a=b=c" gives key "a" and value "b=c". Without one, the whole
    // pair is the key and the value is empty.
    size_t eq = pair.find('=');
    std::string key = PercentDecode(pair.substr(0, eq), true);
    std::string value =
        eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    m.args.Set(std::move(key), std::move(value));
  }
  return m;
}

// ---- view ----

WebView::WebView() : driver_(std::make_unique<ModelWebViewDriver>(*this)) {}

// Defined here because the header only forward-declares the driver, and unique_ptr needs the
// complete type to delete it.
WebView::~WebView() = default;

// The id must exist before the driver is chosen, because a host driver is built with it. The
// loading state is read first, since the old driver is given away in the swap.
void WebView::Awake() {
  orientation_ = CurrentOrientation();
  auto& service = gameObject().engine().Service<WebViewService>();
  service.views_.emplace_back(this);
  id_ = service.nextId_++;
  const bool loading = driver_->isLoading();
  driver_ = service.driverFor_(id_, std::move(driver_));
  driver_->Create();
  // A page asked for before the view woke, when the model it was born with was not kept.
  if (loading && !driver_->isLoading()) driver_->Load(url_);
}

// The view leaves the list before TakeReports runs. The result is thrown away: the call is made to
// clear this id's reports from the queue.
void WebView::OnDestroy() {
  auto& service = gameObject().engine().Service<WebViewService>();
  std::erase_if(service.views_, [this](const Ref<WebView>& r) { return !r || r.get() == this; });
  driver_->Destroy();
  service.TakeReports(id_);
}

ScreenOrientation WebView::CurrentOrientation() const {
  const Engine& e = gameObject().engine();
  // A square display counts as portrait, because the comparison is strict.
  return e.screenWidth() > e.screenHeight() ? ScreenOrientation::Landscape
                                            : ScreenOrientation::Portrait;
}

ViewRect WebView::FullDisplay() const {
  const Engine& e = gameObject().engine();
  return {0, 0, float(e.screenWidth()), float(e.screenHeight())};
}

// The tie is cut as well, otherwise the next update would overwrite this frame with the
// provider's. The driver hears of the new frame at the next Show or update.
void WebView::SetFrame(const ViewRect& frame) {
  reference_ = nullptr;
  frame_ = frame;
}

void WebView::SetReferenceFrame(std::function<std::optional<ViewRect>()> provider) {
  reference_ = std::move(provider);
  UpdateFrame();
}

void WebView::UpdateFrame() {
  if (!reference_) return;
  if (std::optional<ViewRect> r = reference_()) frame_ = *r;
}

void WebView::Load(const std::string& url) {
  // Comes before the address check, so a refused address also ends the load under way.
  driver_->CancelLoad();
  url_ = url;
  started_ = false;
  if (!IsWebAddress(url)) {
    // javascript:, intent:, file: and the like never reach a browser view.
    LogError("WebView: not an http or https address, not loaded: " + url);
    // Kept for the next update instead of being raised here, so the caller of Load does not have
    // handlers run inside its call.
    pendingErrors_.emplace_back(kWebViewErrorUnsupportedUrl, "Unsupported URL: " + url);
    return;
  }
  driver_->Load(url);
}

bool WebView::isLoading() const {
  return driver_->isLoading();
}

// Showing a view that is still hiding is allowed and turns it round; the transition then starts
// again from 0. A duration of zero or less makes it immediate, whatever the effect.
bool WebView::Show(bool fade, WebViewTransitionEdge edge, float duration) {
  if (visible_ && !hiding_) return false;
  visible_ = true;
  hiding_ = false;
  bool animated = (fade || edge != WebViewTransitionEdge::None) && duration > 0;
  transition_ = animated ? 0.0f : 1.0f;
  transitionSeconds_ = duration;
  // Placed first, so the view appears at its current frame.
  driver_->Place(frame_);
  driver_->Show();
  return true;
}

bool WebView::Hide(bool fade, WebViewTransitionEdge edge, float duration) {
  if (!visible_ || hiding_) return false;
  bool animated = (fade || edge != WebViewTransitionEdge::None) && duration > 0;
  if (animated) {
    // The view still counts as visible while an animated hide runs; Update clears visible_ when
    // the transition reaches 1. The driver is told to hide at once in both cases.
    hiding_ = true;
    transition_ = 0;
    transitionSeconds_ = duration;
  } else {
    visible_ = false;
    transition_ = 1;
  }
  driver_->Hide();
  return true;
}

void WebView::PageStarted() {
  // Load resets the flag, so a driver may report the start repeatedly and handlers hear of it once
  // a load.
  if (started_) return;
  started_ = true;
  Raise(*this, onPageStarted, "onPageStarted", url_);
}

void WebView::PageFinished(long statusCode, std::string text) {
  // Stored before the event, so handlers that read statusCode() or pageText() see the page that
  // just arrived.
  statusCode_ = statusCode;
  pageText_ = std::move(text);
  Raise(*this, onPageFinished, "onPageFinished", statusCode_, url_);
}

void WebView::PageFailed(int errorCode, const std::string& message) {
  Raise(*this, onPageErrorReceived, "onPageErrorReceived", errorCode, message);
}

void WebView::Update() {
  // Taking the list out first keeps the loop valid when a handler calls Load with another refused
  // address; that error waits for the next update.
  auto errors = std::exchange(pendingErrors_, {});
  for (auto& [code, message] : errors) {
    PageFailed(code, message);
    if (!IsAlive()) return;
  }

  driver_->Update(*this);
  if (!IsAlive()) return;

  // Runs before the frame is read and placed, so a frame set by an orientation handler takes
  // effect in this same update.
  ScreenOrientation now = CurrentOrientation();
  if (now != orientation_) {
    orientation_ = now;
    Raise(*this, onOrientationChanged, "onOrientationChanged", now);
    if (!IsAlive()) return;
  }

  UpdateFrame();
  driver_->Place(frame_);

  if (transition_ < 1) {
    float dt = gameObject().engine().deltaTime();
    // With a duration of 0.4 s and a step of 0.1 s, each update adds 0.25. The cap at 1 absorbs
    // the overshoot of the last step.
    transition_ =
        transitionSeconds_ > 0 ? std::min(1.0f, transition_ + dt / transitionSeconds_) : 1;
    if (transition_ >= 1 && hiding_) {
      hiding_ = false;
      visible_ = false;
    }
  }
}

void WebView::DeliverPageMessage(const std::string& url) {
  std::optional<WebViewMessage> message = ParseWebViewMessage(url);
  if (!message) {
    Log("WebView: not a message: " + url);
    return;
  }
  Raise(*this, onMessageReceived, "onMessageReceived", *message);
}

void WebView::RequestClose() {
  if (!IsAlive()) return;
  bool close = true;
  if (onShouldClose) {
    // A copy is called, because the handler may replace onShouldClose or destroy the view while it
    // runs. That is also why IsAlive is asked again below.
    auto ask = onShouldClose;
    Engine::Guard("WebView.onShouldClose", [&] { close = ask(); });
  }
  if (close && IsAlive()) gameObject().engine().Destroy(gameObject());
}

void WebView::DumpState(boost::json::object& out) const {
  out["url"] = url_;
  out["loading"] = isLoading();
  out["statusCode"] = statusCode_;
  out["visible"] = visible_;
  out["frame"] = boost::json::array{frame_.x, frame_.y, frame_.width, frame_.height};
  out["tied"] = hasReferenceFrame();
  out["alpha"] = alpha;
}

// ---- service ----

WebViewService::WebViewService(Engine&) {}

// Returns a separate list, so callers can destroy views while walking through it. References whose
// view is gone are skipped.
std::vector<WebView*> WebViewService::Views() const {
  std::vector<WebView*> out;
  for (auto& r : views_)
    if (WebView* v = r.get()) out.push_back(v);
  return out;
}

WebView* WebViewService::Top() const {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    if (WebView* v = it->get()) return v;
  return nullptr;
}

bool WebViewService::DeliverPageMessage(const std::string& url) {
  WebView* view = Top();
  if (!view) return false;
  view->DeliverPageMessage(url);
  return true;
}

bool WebViewService::PressClose() {
  WebView* view = Top();
  if (!view) return false;
  view->RequestClose();
  return true;
}

WebViewService::DriverFor WebViewService::KeepTheModel() {
  return [](int, std::unique_ptr<WebViewDriver> model) { return model; };
}

void WebViewService::SetHost(WebViewHost host) {
  // One shared host object serves the drivers made here, instead of a copy of its functions for
  // each view.
  driverFor_ = [this, host = std::make_shared<const WebViewHost>(std::move(host))](
                   int view,
                   std::unique_ptr<WebViewDriver> model) -> std::unique_ptr<WebViewDriver> {
    // The model is told to end before it is dropped, as it may have been loading since before the
    // view woke.
    model->Destroy();
    return std::make_unique<HostWebViewDriver>(host, *this, view);
  };
}

void WebViewService::ClearHost() {
  // The host's views cannot become models: they close.
  for (WebView* view : Views())
    if (view->driver_->CloseWithHost()) view->gameObject().engine().Destroy(view->gameObject());
  driverFor_ = KeepTheModel();
}

void WebViewService::Queue(Report report) {
  std::lock_guard lock(reportsMutex_);
  reports_.push_back(std::move(report));
}

// Takes out one view's reports in arrival order. With views 2 and 3 open and reports for 2, 3 and
// 5 queued, asking for 2 returns its own, leaves those of 3 and drops those of 5.
std::vector<WebViewService::Report> WebViewService::TakeReports(int view) {
  std::vector<int> open;
  for (WebView* v : Views()) open.push_back(v->id_);
  std::vector<Report> mine;
  std::lock_guard lock(reportsMutex_);
  for (auto& r : reports_)
    if (r.view == view) mine.push_back(std::move(r));
  // Reports for views that are gone, or never were, would pile up.
  std::erase_if(reports_, [&](const Report& r) {
    // Moving a report out above leaves its integer id intact, so it can still be compared here.
    return r.view == view || std::find(open.begin(), open.end(), r.view) == open.end();
  });
  return mine;
}

void WebViewService::ReportPageFinished(int view, long statusCode, const std::string& url) {
  // The code and text fields change meaning with the kind: status and address here, error code and
  // message for a failure, and just the address for a page message.
  Queue({Report::Finished, view, statusCode, url});
}

void WebViewService::ReportPageFailed(int view, int errorCode, const std::string& message) {
  Queue({Report::Failed, view, errorCode, message});
}

void WebViewService::ReportMessage(int view, const std::string& url) {
  Queue({Report::Message, view, 0, url});
}

void WebViewService::ReportClosed(int view) {
  Queue({Report::Closed, view, 0, {}});
}

}  // namespace sp
