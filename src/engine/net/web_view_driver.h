#pragma once
// What shows one web view. The view keeps what every view has (its frame, visibility, events and
// the page's messages); its driver shows the page and reports what the page did. Two drivers,
// side by side: the host's native view (HostWebViewDriver), while the host has set its web views,
// and otherwise the model the host simulator uses (ModelWebViewDriver), which GETs the page
// itself and renders nothing. A view keeps the driver it woke with. Main thread.
#include <string>

namespace sp {

class WebView;
struct ViewRect;

class WebViewDriver {
 public:
  virtual ~WebViewDriver() = default;

  // The view woke, with its id.
  virtual void Create() = 0;
  // An http or https page; it replaces a load under way.
  virtual void Load(const std::string& url) = 0;
  // The view refused an address: a load under way is not heard of again.
  virtual void CancelLoad() = 0;
  // A load has no end reported yet.
  virtual bool isLoading() const = 0;
  // Screen pixels, origin at the top-left. Called in every update step and before Show.
  virtual void Place(const ViewRect& rect) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The view's update step: what the page did since the last, raised through the view's Page*
  // calls, its DeliverPageMessage and RequestClose. Returns at once when a handler destroys the
  // view.
  virtual void Update(WebView& view) = 0;
  // The view is destroyed.
  virtual void Destroy() = 0;
  // The host takes its web views away: true when this view goes with them (it is destroyed
  // already on the host).
  virtual bool CloseWithHost() = 0;
};

}  // namespace sp
