/*
 * Works out rectangle sizes, button presses and the state dumps of the interface elements. A
 * rectangle's size is computed on each request from its parent's, up to a canvas or the default
 * reference size, so nothing has to be refreshed when a parent changes. The grid and the aspect
 * fitter build on this and write their results back into the anchors, sizeDelta and position of
 * RectTransforms.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"
#include "engine/picture/texture.h"

namespace sp {
namespace {
boost::json::array ToJson(const Color& c) {
  return {JsonFloat(c.r), JsonFloat(c.g), JsonFloat(c.b), JsonFloat(c.a)};
}
boost::json::array ToJson(const Vec2& v) {
  return {JsonFloat(v.x), JsonFloat(v.y)};
}
const char* AlignName(TextAlign a) {
  switch (a) {
    case TextAlign::Left:
      return "left";
    case TextAlign::Center:
      return "center";
    case TextAlign::Right:
      return "right";
  }
  // Reached only by a value outside the enumeration, as each member returns above.
  return "center";
}

constexpr Vec2 kReferenceCanvas{1080, 1920};

// Looks at the direct parent only: one without a RectTransform gives the reference canvas, even if
// an object higher up has a rectangle.
Vec2 ParentRectSize(const GameObject& object) {
  if (GameObject* parent = object.parent())
    if (auto* rect = parent->GetComponent<RectTransform>()) return rect->rectSize();
  return kReferenceCanvas;
}

const char* ConstraintName(GridLayoutGroup::Constraint c) {
  switch (c) {
    case GridLayoutGroup::Constraint::Flexible:
      return "flexible";
    case GridLayoutGroup::Constraint::FixedColumnCount:
      return "fixedColumnCount";
    case GridLayoutGroup::Constraint::FixedRowCount:
      return "fixedRowCount";
  }
  return "flexible";
}

const char* AspectModeName(AspectRatioFitter::AspectMode m) {
  switch (m) {
    case AspectRatioFitter::AspectMode::None:
      return "none";
    case AspectRatioFitter::AspectMode::WidthControlsHeight:
      return "widthControlsHeight";
    case AspectRatioFitter::AspectMode::HeightControlsWidth:
      return "heightControlsWidth";
    case AspectRatioFitter::AspectMode::FitInParent:
      return "fitInParent";
    case AspectRatioFitter::AspectMode::EnvelopeParent:
      return "envelopeParent";
  }
  return "none";
}

bool Finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}
}  // namespace

Vec2 RectTransform::rectSize() const {
  if (auto* canvas = gameObject().GetComponent<Canvas>())
    return {canvas->referenceWidth, canvas->referenceHeight};
  // With anchors 0 to 1 across a parent 1080 wide, a sizeDelta of -40 gives a width of 1040. When
  // both anchors are equal the parent drops out and sizeDelta is the size itself.
  return ParentRectSize(gameObject()) * (anchorMax - anchorMin) + sizeDelta;
}

void RectTransform::SetRectSize(Vec2 size) {
  // The inverse of rectSize() for an object without a Canvas: a width of 500 under anchors 0 to 1
  // in a parent 1080 wide stores -580.
  sizeDelta = size - ParentRectSize(gameObject()) * (anchorMax - anchorMin);
}

float RectTransform::rotationZ() const {
  return transform().localEulerAngles().z;
}

void RectTransform::DumpState(boost::json::object& out) const {
  out["anchorMin"] = ToJson(anchorMin);
  out["anchorMax"] = ToJson(anchorMax);
  out["anchoredPosition"] = ToJson(anchoredPosition);
  out["sizeDelta"] = ToJson(sizeDelta);
  if (float z = rotationZ(); z != 0) out["rotationZ"] = JsonFloat(z);
}

void RichTextLabel::DumpState(boost::json::object& out) const {
  out["text"] = text;
  out["isRightToLeftText"] = isRightToLeftText;
  out["color"] = ToJson(color);
  out["fontSize"] = JsonFloat(fontSize);
  out["alignment"] = AlignName(alignment);
}

void PlainTextLabel::DumpState(boost::json::object& out) const {
  out["text"] = text;
}

void Image::DumpState(boost::json::object& out) const {
  out["color"] = ToJson(color);
  out["fillAmount"] = JsonFloat(fillAmount);
  out["sprite"] = sprite != nullptr;
}

void CanvasGroup::DumpState(boost::json::object& out) const {
  out["alpha"] = JsonFloat(alpha);
  out["interactable"] = interactable;
  out["blocksRaycasts"] = blocksRaycasts;
}

Button::Button() {
  Expose("Press", [this](const std::string&) { Press(); });
}

bool Button::Refuses() const {
  if (!interactable) return true;
  // The walk starts at the button's own object and goes to the root; one group that is not
  // interactable is enough, and an interactable group nearer the button does not override it.
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* group = o->GetComponent<CanvasGroup>(); group && !group->interactable) return true;
  return false;
}

void Button::OnEnable() {
  // Restarts the guard time used by PressByFinger each time the button is enabled, and drops a
  // hold left from before.
  shownAt_ = gameObject().engine().time();
  held = false;
}

bool Button::PressByFinger(double now, double previousPress) {
  if (!isActiveAndEnabled()) return false;
  // With a previous press at 10.0 and the button shown at 10.05, a tap at 10.2 is dropped, as 0.15
  // is below the guard. A button shown at 9.9 was there before that press and takes the tap. A
  // dropped tap does not call onRefused either.
  if (previousPress >= 0 && shownAt_ >= previousPress && now - shownAt_ < kAppearGuard)
    return false;
  if (Refuses()) {
    auto handlers = onRefused;
    for (auto& h : handlers) h();
    return false;
  }
  return Press();
}

bool Button::Press() {
  if (!isActiveAndEnabled() || Refuses()) return false;
  // Handlers may change the list (or destroy the button): call a copy.
  auto handlers = onClick;
  for (auto& h : handlers) h();
  // No member is read after the handlers have run, because the button may be gone by now.
  return true;
}

void Button::DumpState(boost::json::object& out) const {
  out["interactable"] = interactable;
}

// ---- raw images and layout ----

void RawImage::DumpState(boost::json::object& out) const {
  out["color"] = ToJson(color);
  if (texture) {
    out["texture"] = texture->name;
    out["textureSize"] = boost::json::array{texture->width(), texture->height()};
  } else {
    out["texture"] = nullptr;
  }
  out["uvRect"] = boost::json::array{JsonFloat(uvRect.x), JsonFloat(uvRect.y),
                                     JsonFloat(uvRect.width), JsonFloat(uvRect.height)};
}

void LayoutElement::DumpState(boost::json::object& out) const {
  out["ignoreLayout"] = ignoreLayout;
  auto put = [&](const char* key, float v) {
    // A negative size means unset and is left out of the dump.
    if (v >= 0) out[key] = JsonFloat(v);
  };
  put("minWidth", minWidth);
  put("minHeight", minHeight);
  put("preferredWidth", preferredWidth);
  put("preferredHeight", preferredHeight);
  put("flexibleWidth", flexibleWidth);
  put("flexibleHeight", flexibleHeight);
}

int GridLayoutGroup::ColumnCount(int children) const {
  const int n = std::max(1, children);
  switch (constraint) {
    case Constraint::FixedColumnCount:
      return std::max(1, constraintCount);
    case Constraint::FixedRowCount: {
      const int rows = std::max(1, constraintCount);
      // Division rounded up, so the cells need no more than the given rows: 7 cells in 2 rows make
      // (7 + 2 - 1) / 2 = 4 columns.
      return (n + rows - 1) / rows;
    }
    case Constraint::Flexible:
      break;
  }
  auto* rect = gameObject().GetComponent<RectTransform>();
  const double width = rect ? rect->rectSize().x : kReferenceCanvas.x;
  const double step = double(cellSize.x) + spacing.x;
  // A row of n cells has n - 1 gaps; adding one spacing to the width lets it be divided by whole
  // steps. A width of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3 columns.
  const double inner = width - padding.left - padding.right + spacing.x;
  // Written as a negation so that a NaN step is caught as well as zero or a negative one; all
  // cells then go in one row.
  if (!(step > 0) || !std::isfinite(inner)) return n;
  // A small tolerance keeps a row of exactly fitting cells from losing its last cell.
  const double fit = std::floor((inner + 1e-3) / step);
  // Clamped before the conversion, so a huge quotient cannot overflow int. The result is at least
  // 1, which Apply relies on when it divides by it.
  return int(std::clamp(fit, 1.0, double(n)));
}

void GridLayoutGroup::Apply() {
  std::vector<RectTransform*> cells;
  for (auto& child : gameObject().children()) {
    if (!child->IsAlive() || !child->activeSelf()) continue;
    auto* rect = child->GetComponent<RectTransform>();
    if (!rect) continue;
    auto* element = child->GetComponent<LayoutElement>();
    if (element && element->enabled() && element->ignoreLayout) continue;
    cells.push_back(rect);
  }
  // The count comes after the filtering, so hidden and ignored children neither take a cell nor
  // affect the columns.
  const int columns = ColumnCount(int(cells.size()));
  for (size_t i = 0; i < cells.size(); ++i) {
    RectTransform& rect = *cells[i];
    const float column = float(int(i) % columns), row = float(int(i) / columns);
    rect.anchorMin = rect.anchorMax = {rightToLeft ? 1.0f : 0.0f, 1};
    rect.sizeDelta = cellSize;
    const float across = column * (cellSize.x + spacing.x);
    // The position is that of the pivot, measured from the top corner the rows start at, with y
    // negative going down. For cells of 100, spacing 10, no padding and a centred pivot, column 1
    // lies at 110 + 50 = 160 from the left, or at -160 from the right edge when rightToLeft is
    // set.
    rect.anchoredPosition = {
        rightToLeft ? -(padding.right + across + cellSize.x * (1 - rect.pivot.x))
                    : padding.left + across + cellSize.x * rect.pivot.x,
        -(padding.top + row * (cellSize.y + spacing.y) + cellSize.y * (1 - rect.pivot.y))};
  }
}

void GridLayoutGroup::DumpState(boost::json::object& out) const {
  out["cellSize"] = ToJson(cellSize);
  out["spacing"] = ToJson(spacing);
  out["constraint"] = ConstraintName(constraint);
  out["constraintCount"] = constraintCount;
}

void AspectRatioFitter::Apply() {
  auto* rect = gameObject().GetComponent<RectTransform>();
  if (!rect || aspectMode == AspectMode::None || !(aspectRatio > 0) || !std::isfinite(aspectRatio))
    return;
  Vec2 size = rect->rectSize();
  switch (aspectMode) {
    case AspectMode::None:
      return;
    case AspectMode::WidthControlsHeight:
      size.y = size.x / aspectRatio;
      break;
    case AspectMode::HeightControlsWidth:
      size.x = size.y * aspectRatio;
      break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      const Vec2 parent = ParentRectSize(gameObject());
      // Tries the parent's full height first and changes to its full width if that suits the mode
      // better. In a 1080 x 1920 parent at ratio 1 the first try is 1920 x 1920, which is too
      // wide: FitInParent takes 1080 x 1080, while EnvelopeParent keeps 1920 x 1920 and covers the
      // parent.
      size = {parent.y * aspectRatio, parent.y};
      const bool tooWide = size.x > parent.x;
      if (tooWide == (aspectMode == AspectMode::FitInParent))
        size = {parent.x, parent.x / aspectRatio};
      // Both modes centre the rectangle in its parent.
      rect->anchorMin = {0, 0};
      rect->anchorMax = {1, 1};
      rect->anchoredPosition = {0, 0};
      break;
    }
  }
  // Comes after the anchors are set, because SetRectSize computes sizeDelta from them. A size that
  // overflowed is not stored, and sizeDelta stays as it was.
  if (Finite(size)) rect->SetRectSize(size);
}

void AspectRatioFitter::DumpState(boost::json::object& out) const {
  out["aspectRatio"] = JsonFloat(aspectRatio);
  out["aspectMode"] = AspectModeName(aspectMode);
}

}  // namespace sp
