/*
 * Keeps at most one web view, as a child object, and lays it over the container's place on the
 * screen. ShowWebview closes the old view, creates the new one, ties its frame to the container
 * and attaches handlers that show the page once loaded, pass on the end of the video and follow
 * the device's orientation. The handlers hold Refs and check them at each call, since the view or
 * this component may be gone by then. The frame comes from ScreenRectOf, which prefers the
 * position the interface really draws and computes one from the anchors otherwise.
 */
#include "scanner/web_view_handler.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_layout.h"

namespace sp {
namespace {

constexpr Vec2 kReferenceCanvas{1080, 1920};

struct CanvasBox {
  Vec2 min{0, 0};
  Vec2 size = kReferenceCanvas;
};

// The rectangle in the coordinates of its canvas (origin bottom left, y up), and that canvas's
// reference size.
CanvasBox BoxOf(const GameObject& object, Vec2& canvasSize) {
  auto* rect = object.GetComponent<RectTransform>();
  // The recursion ends at the nearest canvas, whose own box starts at the origin and has its
  // reference size.
  if (auto* canvas = object.GetComponent<Canvas>()) {
    canvasSize = {canvas->referenceWidth, canvas->referenceHeight};
    return {{0, 0}, canvasSize};
  }
  // No canvas up to the root: the default box of 1080 x 1920 stands in.
  GameObject* parent = object.parent();
  if (!parent) {
    canvasSize = kReferenceCanvas;
    return {};
  }
  CanvasBox outer = BoxOf(*parent, canvasSize);
  if (!rect) return outer;
  // In a 1080 x 1920 parent, anchors 0 to 1, sizeDelta (-80, -320), a pivot of one half and
  // anchoredPosition (0, -40) give the size 1000 x 1600, the pivot at (540, 920) and the lower
  // left corner at (40, 120).
  const Vec2 size = outer.size * (rect->anchorMax - rect->anchorMin) + rect->sizeDelta;
  const Vec2 anchor = outer.min + outer.size * (rect->anchorMin +
                                                (rect->anchorMax - rect->anchorMin) * rect->pivot);
  const Vec2 pivotAt = anchor + rect->anchoredPosition;
  return {pivotAt - rect->pivot * size, size};
}

}  // namespace

ViewRect WebViewHandler::ScreenRectOf(const RectTransform& rect) {
  // Where the interface itself draws the container, so the host's view lies on it at any aspect
  // and inside the safe area.
  Engine& engine = rect.gameObject().engine();
  // Stays empty when the walk does not meet the object, which selects the calculation further
  // down.
  std::optional<ViewRect> drawn;
  WalkInterface(engine, engine.screenWidth(), engine.screenHeight(), [&](const UiNode& node) {
    if (node.object != &rect.gameObject()) return;
    // The transform may flip an axis, so either corner can be the upper left one; hence the
    // minimum and the absolute differences.
    const Vec2 a = node.toPixels.Apply(node.min), b = node.toPixels.Apply(node.max);
    drawn =
        ViewRect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  });
  if (drawn) return *drawn;
  // Not on screen now (an inactive branch): its place on a screen that shows it whole.
  Vec2 canvasSize = kReferenceCanvas;
  const CanvasBox box = BoxOf(rect.gameObject(), canvasSize);
  // Width and height scale separately, and a canvas without a size is left unscaled instead of
  // dividing by zero.
  const float sx = canvasSize.x > 0 ? float(engine.screenWidth()) / canvasSize.x : 1;
  const float sy = canvasSize.y > 0 ? float(engine.screenHeight()) / canvasSize.y : 1;
  // Turns the y-up box into a distance from the top: a box from 120 to 1720 on a canvas 1920 high
  // starts at 200. On a 540 x 960 screen that becomes 100.
  const float top = canvasSize.y - (box.min.y + box.size.y);
  return {box.min.x * sx, top * sy, box.size.x * sx, box.size.y * sy};
}

void WebViewHandler::Start() {
  Engine::Get().Service<WebViewService>().allowAutoPlay = true;
}

void WebViewHandler::TieToContainer(WebView& view) {
  // The callback captures a copy of the Ref, not the handler, and works the rectangle out anew at
  // each call, so it follows layout changes. Without a container it gives no frame.
  view.SetReferenceFrame([rect = container]() -> std::optional<ViewRect> {
    if (!rect) return std::nullopt;
    return ScreenRectOf(*rect);
  });
}

void WebViewHandler::ShowWebview(const std::string& url) {
  Engine& engine = Engine::Get();
  // Verbose logs and page debugging are switched on for development builds only.
  if (engine.settings().developmentBuild) {
    auto& service = engine.Service<WebViewService>();
    service.logLevel = WebViewLogLevel::Verbose;
    service.webContentsDebugging = true;
  }
  // One view at a time: a second page replaces the first rather than hiding behind it.
  CloseWebview();

  WebView& view = gameObject().AddChild("WebView").AddComponent<WebView>();
  webView = &view;
  TieToContainer(view);
  view.alpha = 1;
  view.backgroundColor = Color{1, 1, 1, 0};
  view.Load(url);

  Ref<WebViewHandler> self(this);
  Ref<WebView> viewRef(&view);
  // The view is first shown here, with a fade of 0.4 seconds, so the user does not watch the page
  // being built.
  view.onPageFinished.push_back([viewRef](long, const std::string&) {
    if (WebView* v = viewRef.get()) {
      v->Show(false, WebViewTransitionEdge::None, 0.4f);
      v->UpdateFrame();
    }
  });
  view.onMessageReceived.push_back([self](const WebViewMessage& message) {
    WebViewHandler* handler = self.get();
    if (!handler) return;
    if (message.scheme == kWebViewMessageScheme && message.path == kVideoEndedPath) {
      if (handler->OnPlayerWantsClose) {
        auto callback = handler->OnPlayerWantsClose;  // it may close this view and its handlers
        callback();
      }
    } else if (message.scheme == "https") {
      Log("WebViewHandler: Blocking: " + message.path + " Args: " + message.ArgsText());
    }
  });
  // Goes by the screen's size, not by the orientation passed in. A wider screen such as 1920 x
  // 1080 gets the full display, and the container's frame must be cleared first so that it no
  // longer applies; an upright or square one is tied to the container again.
  view.onOrientationChanged.push_back([self, viewRef](ScreenOrientation) {
    WebViewHandler* handler = self.get();
    WebView* v = viewRef.get();
    if (!handler || !v) return;
    const Engine& e = v->gameObject().engine();
    if (e.screenWidth() > e.screenHeight()) {
      v->ClearReferenceFrame();
      v->SetFrame(v->FullDisplay());
    } else {
      handler->TieToContainer(*v);
    }
    v->UpdateFrame();
  });
  view.onShouldClose = [self]() {
    // Forgets the closing view, so that a later CloseWebview finds nothing to destroy.
    if (WebViewHandler* handler = self.get()) handler->webView.reset();
    return true;
  };
}

void WebViewHandler::CloseWebview() {
  // Destroys the whole child object that ShowWebview added, not just its component. With no view
  // open the call does nothing.
  if (WebView* view = webView.get()) Engine::Get().Destroy(view->gameObject());
  webView.reset();
}

void WebViewHandler::OnDestroy() {
  Log("WebViewHandler: OnDestroy");
  CloseWebview();
}

void WebViewHandler::DumpState(boost::json::object& out) const {
  out["webView"] = static_cast<bool>(webView);
  if (const RectTransform* rect = container.get()) {
    const ViewRect r = ScreenRectOf(*rect);
    out["container"] = boost::json::array{r.x, r.y, r.width, r.height};
  }
}

}  // namespace sp
