// Drawing the vector pictures with GDI.
#include <vector>

#include "platform/text.h"
#include "platform/ui/win32_common.h"

namespace kl::ui::win32 {
namespace {

COLORREF Ref(const Color& c) { return RGB(c.r, c.g, c.b); }

class Scaler {
 public:
  Scaler(const Picture& picture, const RECT& into)
      : left_(into.left),
        top_(into.top),
        width_(into.right - into.left),
        height_(into.bottom - into.top),
        pw_(picture.size.width > 0 ? picture.size.width : 1),
        ph_(picture.size.height > 0 ? picture.size.height : 1) {}
  POINT operator()(const Point& p) const {
    return {left_ + MulDiv(p.x, width_, pw_), top_ + MulDiv(p.y, height_, ph_)};
  }
  int Height(int h) const { return MulDiv(h, height_, ph_); }

 private:
  int left_, top_, width_, height_, pw_, ph_;
};

void DrawShape(HDC dc, const Shape& shape, const Scaler& scale) {
  HBRUSH brush = CreateSolidBrush(Ref(shape.fill));
  HPEN pen = CreatePen(PS_SOLID, 1, Ref(shape.outline));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  std::vector<POINT> points;
  for (const Point& p : shape.points) points.push_back(scale(p));
  switch (shape.kind) {
    case ShapeKind::Ellipse:
      if (points.size() == 2) Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
      break;
    case ShapeKind::Polygon:
      Polygon(dc, points.data(), static_cast<int>(points.size()));
      break;
    case ShapeKind::Text: {
      if (points.size() != 2) break;
      HFONT font = CreateFontW(-scale.Height(shape.font_height), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, L"Arial");
      HGDIOBJ old_font = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, Ref(shape.fill));
      RECT box{points[0].x, points[0].y, points[1].x, points[1].y};
      OleString text = Utf8ToOle(shape.text);
      DrawTextW(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old_font);
      DeleteObject(font);
      break;
    }
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

}  // namespace

void DrawPicture(HDC dc, const Picture& picture, const RECT& into) {
  const Scaler scale(picture, into);
  for (const Shape& shape : picture.shapes) DrawShape(dc, shape, scale);
}

int PageOfTab(const Control& pages, int tab) {
  int shown = -1;
  for (size_t i = 0; i < pages.Pages().size(); ++i) {
    if (pages.Pages()[i].tab_visible && ++shown == tab) return static_cast<int>(i);
  }
  return -1;
}

int TabOfPage(const Control& pages, int page) {
  if (page < 0 || page >= static_cast<int>(pages.Pages().size())) return -1;
  if (!pages.Pages()[page].tab_visible) return -1;
  int tab = 0;
  for (int i = 0; i < page; ++i) tab += pages.Pages()[i].tab_visible ? 1 : 0;
  return tab;
}

Window* WindowOf(HWND hwnd) { return static_cast<Window*>(GetPropW(hwnd, kWindowProp)); }

Control* ControlOf(HWND hwnd) { return static_cast<Control*>(GetPropW(hwnd, kControlProp)); }

UINT_PTR TimerId(const Window& window, const Timer& timer) {
  for (size_t i = 0; i < window.Timers().size(); ++i) {
    if (window.Timers()[i].get() == &timer) return i + 1;
  }
  return 0;
}

}  // namespace kl::ui::win32
