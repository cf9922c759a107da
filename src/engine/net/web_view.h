#pragma once
// The embedded web view: a native browser view laid over the scene.
//
// With a host (WebViewService::SetHost) every view is the host's: the module asks it to create
// the view, load its page, place it, show, hide and destroy it, each call naming the view by its
// id, and the host reports back what the page did (finished, failed, a message, the user's close)
// through the service, from any thread; a view handles its reports in its update step.
//
// Without one, the view is a model the host simulator uses: a page load is a real GET through the
// engine's HttpService; the page-finished event fires when the answer has arrived, with its status
// (404 included), and a load that gets no answer raises the error event instead. Pages are not
// rendered or run: what a page would do, sending a message to the application or the user
// pressing back, the host delivers through DeliverPageMessage and RequestClose (or through the
// WebViewService, to the view on top).
//
// Every event is raised on the main thread, in the update step of the view, except page messages
// and close requests, which are handled when they are delivered. Handlers may destroy the view.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/ordered_dict.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/net/http.h"

namespace sp {

class Engine;

// Screen pixels, origin at the top-left corner, y pointing down, as native views are placed.
struct ViewRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

enum class ScreenOrientation { Portrait, Landscape };

// The scheme under which pages talk to the application ("uniwebview://video_ended").
inline constexpr std::string_view kWebViewMessageScheme = "uniwebview";

// "scheme://path?key=value&...". The scheme is lower-cased; path and arguments are
// percent-decoded ('+' reads as a space in arguments); the path loses one trailing '/'; a
// fragment is dropped; a repeated key keeps its last value.
struct WebViewMessage {
  std::string rawMessage;
  std::string scheme;
  std::string path;
  OrderedDict<std::string> args;
  // {"key":"value",...} in argument order.
  std::string ArgsText() const;
};

// Nothing when the text has no "scheme:" in front.
std::optional<WebViewMessage> ParseWebViewMessage(std::string_view url);

// Error codes of the error event.
inline constexpr int kWebViewErrorNetwork = -1;         // no answer: refused, timeout, TLS...
inline constexpr int kWebViewErrorUnsupportedUrl = -2;  // not http or https

enum class WebViewTransitionEdge { None, Top, Left, Bottom, Right };

// What the host's web views do for the module. Called on the main thread; `view` is the id.
struct WebViewHost {
  std::function<void(int view)> create;
  std::function<void(int view, const std::string& url)> load;
  // Screen pixels, origin at the top-left; the whole screen for a full-screen view.
  std::function<void(int view, const ViewRect& rect)> place;
  std::function<void(int view)> show;
  std::function<void(int view)> hide;
  std::function<void(int view)> destroy;
};

class WebView : public Component {
 public:
  SP_COMPONENT(WebView)

  // --- frame ---
  // A fixed frame; ends any tie to a reference.
  void SetFrame(const ViewRect& frame);
  // The view follows the provider's rectangle: read once per frame and on UpdateFrame(). A
  // provider that returns nothing leaves the frame where it was.
  void SetReferenceFrame(std::function<std::optional<ViewRect>()> provider);
  void ClearReferenceFrame() { reference_ = nullptr; }
  bool hasReferenceFrame() const { return static_cast<bool>(reference_); }
  void UpdateFrame();
  const ViewRect& frame() const { return frame_; }
  // The whole display of the engine.
  ViewRect FullDisplay() const;

  float alpha = 1;
  Color backgroundColor{1, 1, 1, 1};

  // --- content ---
  // Only http and https (IsWebAddress); anything else is logged as an error, raises the error
  // event and never reaches the host. A load replaces one under way.
  void Load(const std::string& url);
  const std::string& url() const { return url_; }
  bool isLoading() const { return request_ != nullptr; }
  // Status and body of the last page that arrived; 0 and empty before.
  long statusCode() const { return statusCode_; }
  const std::string& pageText() const { return pageText_; }

  // --- visibility ---
  // An animated show or hide (fade, or a slide from an edge) takes `duration` seconds of game time;
  // a plain one is immediate. False when the view is already in that state.
  bool Show(bool fade = false, WebViewTransitionEdge edge = WebViewTransitionEdge::None,
            float duration = 0.4f);
  bool Hide(bool fade = false, WebViewTransitionEdge edge = WebViewTransitionEdge::None,
            float duration = 0.4f);
  bool isVisible() const { return visible_; }
  // 0..1: how far the last show (or hide) has gone; 1 when it was not animated.
  float transition() const { return transition_; }

  // --- events (handlers are called in the order they were added) ---
  std::vector<std::function<void(const std::string& url)>> onPageStarted;
  std::vector<std::function<void(long statusCode, const std::string& url)>> onPageFinished;
  std::vector<std::function<void(int errorCode, const std::string& message)>> onPageErrorReceived;
  std::vector<std::function<void(const WebViewMessage& message)>> onMessageReceived;
  std::vector<std::function<void(ScreenOrientation orientation)>> onOrientationChanged;
  // Asked when the user wants to close the view; the view closes itself unless it returns false.
  std::function<bool()> onShouldClose;

  // --- what the page and the user do ---
  // Text that does not parse as a message is logged and dropped.
  void DeliverPageMessage(const std::string& url);
  // The user's back or close action. Closing destroys the object that carries the view.
  void RequestClose();

  // The id the host knows the view by; 0 before Awake.
  int id() const { return id_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void DumpState(boost::json::object& out) const override;

 private:
  friend class WebViewService;
  ScreenOrientation CurrentOrientation() const;
  void RaiseError(int code, const std::string& message);
  // Tells the host where the view is, when that changed.
  void PlaceOnHost();
  // The host's reports for this view; false when a handler destroyed it.
  bool HandleHostReports();

  ViewRect frame_;
  std::function<std::optional<ViewRect>()> reference_;
  std::string url_;
  HttpRequestPtr request_;
  long statusCode_ = 0;
  std::string pageText_;
  bool visible_ = false;
  bool hiding_ = false;
  float transition_ = 1;
  float transitionSeconds_ = 0;
  ScreenOrientation orientation_ = ScreenOrientation::Portrait;
  std::vector<std::pair<int, std::string>> pendingErrors_;
  bool started_ = false;  // onPageStarted raised for the current load
  int id_ = 0;
  bool onHost_ = false;             // created on the host
  bool hostLoading_ = false;        // the host has not reported the load's end
  std::optional<ViewRect> placed_;  // the rectangle last sent to the host
};

enum class WebViewLogLevel { Off, Critical, Info, Verbose };

// Settings of every web view and the list of open ones (a Service of the engine). Main thread.
class WebViewService {
 public:
  explicit WebViewService(Engine& engine);

  // Pages may start media without a user gesture.
  bool allowAutoPlay = false;
  WebViewLogLevel logLevel = WebViewLogLevel::Critical;
  // Lets a desktop browser's developer tools attach to pages.
  bool webContentsDebugging = false;

  // Open views, oldest first.
  std::vector<WebView*> Views() const;
  // The newest open view, or nothing.
  WebView* Top() const;
  // To the view on top; false when none is open.
  bool DeliverPageMessage(const std::string& url);
  bool PressClose();

  // --- the host's web views ---
  // Views made from now on are the host's (views already open stay models).
  void SetHost(WebViewHost host);
  void ClearHost();
  bool hasHost() const { return host_.has_value(); }
  // The host's reports, from any thread; the view handles them in its next update step. Reports
  // for a view that is gone are dropped.
  void ReportPageFinished(int view, long statusCode, const std::string& url);
  void ReportPageFailed(int view, int errorCode, const std::string& message);
  void ReportMessage(int view, const std::string& url);
  void ReportClosed(int view);

 private:
  friend class WebView;
  struct Report {
    enum Kind { Finished, Failed, Message, Closed } kind;
    int view;
    long code;
    std::string text;
  };
  void Queue(Report report);
  std::vector<Report> TakeReports(int view);

  std::vector<Ref<WebView>> views_;
  std::optional<WebViewHost> host_;
  int nextId_ = 1;
  std::mutex reportsMutex_;
  std::vector<Report> reports_;
};

}  // namespace sp
