// Drawing the vector pictures and the text of owner-drawn controls with GDI.
#include <algorithm>
#include <vector>

#include "platform/text.h"
#include "platform/ui/win32_common.h"

namespace kl::ui::win32 {
namespace {

COLORREF Ref(const Color& c) { return RGB(c.r, c.g, c.b); }

// Maps picture coordinates into the target rectangle, each axis scaled on its own, so the picture
// stretches when the proportions differ. A picture size of zero or less counts as 1, because
// MulDiv answers -1 for a zero divisor.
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
    // With a picture 200 wide drawn into a rectangle 100 wide that starts at 10, x = 50 becomes 10
    // + 50 * 100 / 200 = 35.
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
      // The two points are opposite corners of the bounding box; with another number of points
      // nothing is drawn.
      if (points.size() == 2) Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
      break;
    case ShapeKind::Polygon:
      Polygon(dc, points.data(), static_cast<int>(points.size()));
      break;
    case ShapeKind::Text: {
      if (points.size() != 2) break;
      // A negative height asks GDI for that character height, without the internal leading a
      // positive one would include.
      HFONT font = CreateFontW(-scale.Height(shape.font_height), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, L"Arial");
      HGDIOBJ old_font = SelectObject(dc, font);
      // The text colour and mode go back as they were: the caller's own text follows.
      const int old_mode = SetBkMode(dc, TRANSPARENT);
      const COLORREF old_color = SetTextColor(dc, Ref(shape.fill));
      RECT box{points[0].x, points[0].y, points[1].x, points[1].y};
      OleString text = Utf8ToOle(shape.text);
      // DT_VCENTER takes effect only together with DT_SINGLELINE, and DT_NOPREFIX keeps an
      // ampersand as a character instead of underlining the next one.
      DrawTextW(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      SetTextColor(dc, old_color);
      SetBkMode(dc, old_mode);
      SelectObject(dc, old_font);
      DeleteObject(font);
      break;
    }
  }
  // The old objects go back first: a brush or pen must not be deleted while it is still selected
  // into a device context.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// Below this a cashier at arm's length cannot read a button's text any more.
constexpr int kSmallestFontSize = 7;
constexpr int kTitleGap = 2;
constexpr UINT kWrapped = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;

// The height the text takes wrapped to the box's width, or -1 when a word is wider than the box.
int WrappedHeight(HDC dc, HFONT font, const OleString& text, int width) {
  if (text.empty()) return 0;
  // The font stays selected on return; DrawTitleOverCaption puts the caller's font back at the
  // end.
  SelectObject(dc, font);
  RECT calc{0, 0, width, 0};
  // DT_CALCRECT draws nothing: it sets the bottom to the wrapped height and moves the right edge
  // out when a single word is wider than the box.
  DrawTextW(dc, text.c_str(), -1, &calc, kWrapped | DT_CALCRECT);
  return calc.right > width ? -1 : calc.bottom;
}

// The fonts come from the caller's font source and are not deleted here.
struct TitleLayout {
  HFONT title_font = nullptr;
  HFONT caption_font = nullptr;
  int title_height = 0;
  int caption_height = 0;
  bool fits = false;

  int Total() const {
    // The gap counts only between two texts that both take up height, so a lone title or caption
    // is centred without it.
    const int gap = title_height > 0 && caption_height > 0 ? kTitleGap : 0;
    return title_height + gap + caption_height;
  }
};

TitleLayout LayOutTitle(HDC dc, const RECT& box, const OleString& title, const OleString& caption,
                        int font_size, const FontSource& font_for) {
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  TitleLayout layout;
  // A size of 10 tries 10, 9, 8 and 7; a requested size already below the smallest, such as 5, is
  // tried once as it is.
  for (int size = font_size; size >= std::min(font_size, kSmallestFontSize); --size) {
    layout.title_font = font_for({size, true, false});
    layout.caption_font = font_for({size, false, false});
    layout.title_height = WrappedHeight(dc, layout.title_font, title, width);
    layout.caption_height = WrappedHeight(dc, layout.caption_font, caption, width);
    layout.fits =
        layout.title_height >= 0 && layout.caption_height >= 0 && layout.Total() <= height;
    if (layout.fits) return layout;
  }
  // Even the smallest size does not fit: the title keeps its lines when they fit (else its first
  // line), the caption what is left.
  if (layout.title_height < 0 || layout.title_height >= height) {
    SelectObject(dc, layout.title_font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    layout.title_height = title.empty() ? 0 : std::min<int>(metrics.tmHeight, height);
  }
  const int gap = title.empty() ? 0 : kTitleGap;
  // In a box 40 high with a title of 14, the caption gets 40 - 14 - 2 = 24; it gets 0 when the
  // title leaves no room.
  layout.caption_height = caption.empty() ? 0 : std::max(0, height - layout.title_height - gap);
  return layout;
}

}  // namespace

COLORREF ContrastingText(COLORREF background) {
  // Perceived brightness (ITU-R BT.601 weights), out of 255.
  const int brightness =
      (GetRValue(background) * 299 + GetGValue(background) * 587 + GetBValue(background) * 114) /
      1000;
  // Pure red gives 255 * 299 / 1000 = 76 and so white text; yellow gives 225 and black text.
  return brightness >= 140 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

void DrawTitleOverCaption(HDC dc, const RECT& box, const std::string& title,
                          const std::string& caption, int font_size, const FontSource& font_for) {
  const OleString title_text = Utf8ToOle(title);
  const OleString caption_text = Utf8ToOle(caption);
  // Saved before the layout, since measuring already selects other fonts.
  const HGDIOBJ old_font = GetCurrentObject(dc, OBJ_FONT);
  const TitleLayout layout = LayOutTitle(dc, box, title_text, caption_text, font_size, font_for);
  SelectObject(dc, layout.title_font);
  const int height = box.bottom - box.top;
  const int top = box.top + std::max(0, (height - layout.Total()) / 2);
  // DT_EDITCONTROL leaves out a last line that would be only partly visible, so the cut falls
  // between lines.
  const UINT cut = layout.fits ? 0 : DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_EDITCONTROL;
  RECT title_box{box.left, top, box.right, top + layout.title_height};
  DrawTextW(dc, title_text.c_str(), -1, &title_box, kWrapped | cut);
  SelectObject(dc, layout.caption_font);
  // Measured back from the bottom of the pair, so the gap is included exactly when Total counted
  // it: a title of 14 and a caption of 24 total 40, which puts the caption 16 below the top.
  const int caption_top = top + layout.Total() - layout.caption_height;
  RECT caption_box{box.left, caption_top, box.right, caption_top + layout.caption_height};
  DrawTextW(dc, caption_text.c_str(), -1, &caption_box, kWrapped | cut);
  SelectObject(dc, old_font);
}

void DrawPicture(HDC dc, const Picture& picture, const RECT& into) {
  const Scaler scale(picture, into);
  // Shapes are painted in list order, so a later one covers an earlier one.
  for (const Shape& shape : picture.shapes) DrawShape(dc, shape, scale);
}

Picture Greyed(const Picture& picture) {
  // Each colour becomes a light grey that keeps a little of its brightness, so that the shapes
  // stay recognisable, faintly, and nothing in them is coloured.
  auto grey = [](Color c) {
    const int brightness = (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
    const auto level = static_cast<uint8_t>(160 + brightness * 3 / 10);
    return Color{level, level, level};
  };
  Picture out = picture;
  for (Shape& shape : out.shapes) {
    shape.fill = grey(shape.fill);
    shape.outline = grey(shape.outline);
  }
  return out;
}

// With pages shown, hidden, shown, tab 1 is page 2. A tab number outside the shown ones gives -1.
int PageOfTab(const Control& pages, int tab) {
  int shown = -1;
  for (size_t i = 0; i < pages.Pages().size(); ++i) {
    if (pages.Pages()[i].tab_visible && ++shown == tab) return static_cast<int>(i);
  }
  return -1;
}

// The reverse of PageOfTab: the tab index is the number of shown pages before this one. A hidden
// or out-of-range page gives -1.
int TabOfPage(const Control& pages, int page) {
  if (page < 0 || page >= static_cast<int>(pages.Pages().size())) return -1;
  if (!pages.Pages()[page].tab_visible) return -1;
  int tab = 0;
  for (int i = 0; i < page; ++i) tab += pages.Pages()[i].tab_visible ? 1 : 0;
  return tab;
}

// GetPropW answers null for a window that does not carry the property, so callers must expect a
// null pointer here and from ControlOf.
Window* WindowOf(HWND hwnd) { return static_cast<Window*>(GetPropW(hwnd, kWindowProp)); }

Control* ControlOf(HWND hwnd) { return static_cast<Control*>(GetPropW(hwnd, kControlProp)); }

// The identifier is the timer's position plus one, which leaves 0 to mean that the timer is not
// the window's. Timers are only ever appended, so an identifier stays the same for the window's
// life.
UINT_PTR TimerId(const Window& window, const Timer& timer) {
  for (size_t i = 0; i < window.Timers().size(); ++i) {
    if (window.Timers()[i].get() == &timer) return i + 1;
  }
  return 0;
}

}  // namespace kl::ui::win32
