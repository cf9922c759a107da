#pragma once
// The embedded web view: a native browser view laid over the scene.
//
// A view is shown by its driver (web_view_driver.h): the host's native view while the host has
// set its web views (WebViewService::SetHost), otherwise the web view model, which GETs the page
// itself and renders nothing (the host simulator's). The host's reports, from any thread, and the
// model's answers raise the same events.
//
// Every event is raised on the main thread, in the update step of the view, except page messages
// and close requests that the host simulator delivers, which are handled when they are delivered.
// Handlers may destroy the view.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/ordered_dict.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace sp {

class Engine;
class WebViewDriver;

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

  WebView();
  ~WebView() override;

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
  bool isLoading() const;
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

  // --- what the page did, as the view's driver reports it in the update step ---
  // Once a load, while it is under way.
  void PageStarted();
  void PageFinished(long statusCode, std::string text);
  void PageFailed(int errorCode, const std::string& message);

  // The id the host knows the view by; 0 before Awake.
  int id() const { return id_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void DumpState(boost::json::object& out) const override;

 private:
  friend class WebViewService;
  ScreenOrientation CurrentOrientation() const;

  ViewRect frame_;
  std::function<std::optional<ViewRect>()> reference_;
  std::string url_;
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
  // Born with the model; the host's once it wakes while the host has set its web views.
  std::unique_ptr<WebViewDriver> driver_;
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
  // Views that wake from now on are the host's (views already open keep their driver).
  void SetHost(WebViewHost host);
  // The host's views close; views that wake from now on are models.
  void ClearHost();
  // The host's reports, from any thread; the view handles them in its next update step. Reports
  // for a view that is gone are dropped.
  void ReportPageFinished(int view, long statusCode, const std::string& url);
  void ReportPageFailed(int view, int errorCode, const std::string& message);
  void ReportMessage(int view, const std::string& url);
  void ReportClosed(int view);

 private:
  friend class WebView;
  friend class HostWebViewDriver;
  struct Report {
    enum Kind { Finished, Failed, Message, Closed } kind;
    int view;
    long code;
    std::string text;
  };
  using DriverFor =
      std::function<std::unique_ptr<WebViewDriver>(int view, std::unique_ptr<WebViewDriver> model)>;
  static DriverFor KeepTheModel();
  void Queue(Report report);
  std::vector<Report> TakeReports(int view);

  std::vector<Ref<WebView>> views_;
  // The driver of a view that wakes, given the model it was born with.
  DriverFor driverFor_ = KeepTheModel();
  int nextId_ = 1;
  std::mutex reportsMutex_;
  std::vector<Report> reports_;
};

}  // namespace sp
