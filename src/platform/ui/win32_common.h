// What the Windows backend's window peers and its automation share: the window class, the
// private messages and how a native window leads back to the model.
#pragma once

#include "platform/com.h"

#include <commctrl.h>

#include <functional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/picture.h"
#include "platform/ui/window.h"

namespace kl::ui::win32 {

inline constexpr wchar_t kWindowClass[] = L"KeltoLoyaltyWindow";
inline constexpr wchar_t kControlProp[] = L"KeltoLoyalty.Control";
inline constexpr wchar_t kWindowProp[] = L"KeltoLoyalty.Window";
// The window's tooltip control, which shows each control's hint.
inline constexpr wchar_t kTooltipProp[] = L"KeltoLoyalty.Tooltip";
// lParam: a heap-allocated std::function<void()> the window runs and frees.
inline constexpr UINT kRunPosted = WM_APP + 0x4B0;
// Runs the responder waiting for this modal window.
inline constexpr UINT kAnswerModal = WM_APP + 0x4B1;
// wParam: a Key; answers 1 when the window handled it.
inline constexpr UINT kPressKey = WM_APP + 0x4B2;
inline constexpr int kFirstControlId = 100;

Window* WindowOf(HWND hwnd);
Control* ControlOf(HWND hwnd);
// The model's timers are native timers with these identifiers.
UINT_PTR TimerId(const Window& window, const Timer& timer);
// Draws a picture scaled into a rectangle of a device context.
void DrawPicture(HDC dc, const Picture& picture, const RECT& into);
// Writes a bitmap (selectable into a device context like `dc`) as a 32-bit BMP file.
bool SaveBitmap(HDC dc, HBITMAP bitmap, int width, int height, const std::string& bmp_path);
// The picture as a disabled control shows it: in pale greys.
Picture Greyed(const Picture& picture);
// Black or white, whichever reads better on the colour.
COLORREF ContrastingText(COLORREF background);
// A bold title over a caption, in the text colour already chosen for the device context: each
// wraps at its word breaks and the pair sits centred in the box, at the largest font size from
// `font_size` down to a smallest legible one at which both fit the box whole; when they do not
// fit even then, the lines that would be cut off end in an ellipsis.
using FontSource = std::function<HFONT(const Font&)>;
void DrawTitleOverCaption(HDC dc, const RECT& box, const std::string& title,
                          const std::string& caption, int font_size, const FontSource& font_for);
// Page index of a tab and back, counting only the tabs that are shown.
int PageOfTab(const Control& pages, int tab);
int TabOfPage(const Control& pages, int page);

}  // namespace kl::ui::win32
