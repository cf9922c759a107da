#pragma once
// Shows a sticker's video page in an embedded web view over the scanner scene and tells the
// controller when the page reports that the video has ended.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/object.h"
#include "engine/net/web_view.h"
#include "engine/ui/ui.h"

namespace sp {

class WebViewHandler : public Component {
 public:
  SP_COMPONENT(WebViewHandler)

  Ref<RectTransform> container;  // what the view covers while the device is upright
  Ref<WebView> webView;          // the open view, empty when none is
  std::function<void()> OnPlayerWantsClose;

  static constexpr const char* kVideoEndedPath = "video_ended";

  void ShowWebview(const std::string& url);
  void CloseWebview();

  void Start() override;
  void OnDestroy() override;
  void DumpState(boost::json::object& out) const override;

  // Where a rectangle of the interface lies on the screen, in the web view's pixels (origin top
  // left, y down). The reference canvas is stretched over the display.
  static ViewRect ScreenRectOf(const RectTransform& rect);

 private:
  void TieToContainer(WebView& view);
};

}  // namespace sp
