// Automation of the Windows backend: reads and drives the real windows through window messages,
// as a person's mouse and keyboard would, so tests see what is on screen. The model supplies
// only what a native window does not carry: each control's name and kind.
#include <cstdio>
#include <vector>

#include "platform/text.h"
#include "platform/ui/automation.h"
#include "platform/ui/win32_common.h"
#include "platform/ui/window_peer.h"

namespace kl::ui {
namespace {

using namespace win32;

// The buffer has one extra place for the terminator, and the count GetWindowTextW returns cuts it
// off again: "Yes" takes 4 units and is resized to 3. The reported length may exceed the real one,
// so the second count is the one to trust.
std::string TextOf(HWND h) {
  OleString text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
  return OleToUtf8(text);
}

// The process is compared first, so WindowOf is not asked about a window of another process that
// happens to use the same class name.
bool IsOurs(HWND h) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  DWORD process = 0;
  GetWindowThreadProcessId(h, &process);
  return process == GetCurrentProcessId() && lstrcmpW(name, kWindowClass) == 0 &&
         WindowOf(h) != nullptr;
}

// Direct children only, topmost first. Windows without a model control are left out, so callers
// may dereference ControlOf on each result.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    if (ControlOf(h) != nullptr) out.push_back(h);
  }
  return out;
}

HWND ChildNamed(HWND parent, const std::string& name) {
  for (HWND h : Children(parent)) {
    if (ControlOf(h)->Name() == name) return h;
  }
  return nullptr;
}

// IsWindowVisible takes the parents into account but IsWindowEnabled looks at the window alone,
// which is why ReachableControl tests the parent as well.
bool Reachable(HWND h) { return h != nullptr && IsWindowVisible(h) && IsWindowEnabled(h); }

Font FontOf(HWND h) {
  Font font;
  HFONT handle = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  // A control that was given no font answers null; the default Font stands for it.
  if (handle == nullptr || GetObjectW(handle, sizeof lf, &lf) == 0) return font;
  HDC screen = GetDC(nullptr);
  // Converts pixels to points: a height of -13 at 96 dots per inch is 13 * 72 / 96 = 9.75, which
  // MulDiv rounds to 10. A negative height is the usual form and measures the characters without
  // internal leading.
  font.size =
      MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  font.bold = lf.lfWeight >= FW_BOLD;
  font.underline = lf.lfUnderline != 0;
  return font;
}

// Copies column titles, cell texts and the selected row out of a list view. The header control
// gives the number of columns; without one there are none and every row is empty. Texts longer
// than 511 characters are cut by the buffer.
void ReadGrid(HWND h, ControlSnapshot& s) {
  HWND header = reinterpret_cast<HWND>(SendMessageW(h, LVM_GETHEADER, 0, 0));
  const int columns =
      header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  wchar_t buffer[512];
  for (int i = 0; i < columns; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = 512;
    // Cleared each time so that a failed message yields empty text, not that of the previous
    // column.
    buffer[0] = 0;
    SendMessageW(h, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    s.columns.push_back(OleToUtf8(buffer));
  }
  const int rows = static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      LVITEMW item{};
      item.iSubItem = c;
      item.pszText = buffer;
      item.cchTextMax = 512;
      buffer[0] = 0;
      // The row travels in wParam and the column in iSubItem.
      SendMessageW(h, LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
      row.push_back(OleToUtf8(buffer));
    }
    s.rows.push_back(std::move(row));
  }
  // Starting at -1 includes the first row in the search. The answer is -1 when nothing is
  // selected, the same value item_index has by default.
  s.item_index =
      static_cast<int>(SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Joins what the model knows (name, kind, title, hint, picture) with what the window shows (text,
// place, state, font). The handle must belong to a model control, as those from Children do.
ControlSnapshot ReadControl(HWND h) {
  const Control& model = *ControlOf(h);
  ControlSnapshot s;
  s.name = model.Name();
  s.kind = model.Kind();
  s.title = model.Title();
  s.hint = model.Hint();
  s.pressed = model.Pressed();
  s.is_cancel = model.IsCancel();
  s.image_index = model.ImageIndex();
  if (const Picture* picture = model.ShownPicture()) s.picture = picture->name;
  s.caption = TextOf(h);
  // A password field hands its real text to its own process. The snapshot must hold what a person
  // sees, so "1234" with the mask * becomes "****".
  const wchar_t mask = static_cast<wchar_t>(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0));
  if ((s.kind == ControlKind::Edit) && mask != 0) {
    s.caption.assign(s.caption.size(), static_cast<char>(mask));
  }
  RECT r;
  GetWindowRect(h, &r);
  // From screen coordinates to the parent's client area; the rectangle is passed as its two corner
  // points.
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  s.bounds = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  // Windows reports the height of the closed field, which it sets itself, so the height comes from
  // the model.
  if (s.kind == ControlKind::ComboBox) s.bounds.height = model.Bounds().height;
  s.visible = IsWindowVisible(h) != FALSE;
  s.enabled = IsWindowEnabled(h) != FALSE;
  // GetFocus knows only the calling thread's focus, so this is meaningful on the thread that owns
  // the windows.
  s.focused = GetFocus() == h;
  s.font = FontOf(h);
  switch (s.kind) {
    case ControlKind::Button:
      // The low four bits of a button's style are its type, a number and not separate flags, so
      // they are compared as a whole.
      s.is_default = (GetWindowLongW(h, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
      break;
    case ControlKind::CheckBox:
      s.checked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
      break;
    case ControlKind::ComboBox: {
      const int count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        // The length leaves out the terminator that CB_GETLBTEXT writes, so room is added for it
        // here and removed after the call.
        OleString item(static_cast<size_t>(SendMessageW(h, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        item.resize(item.size() - 1);
        s.items.push_back(OleToUtf8(item));
      }
      s.item_index = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
      break;
    }
    case ControlKind::Grid:
      ReadGrid(h, s);
      break;
    case ControlKind::PageControl: {
      const int count = static_cast<int>(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
      wchar_t buffer[256];
      for (int i = 0; i < count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 256;
        buffer[0] = 0;
        SendMessageW(h, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        s.items.push_back(OleToUtf8(buffer));
      }
      // The list holds tabs, while item_index is a page number; the two can differ, and Pick
      // translates the other way with TabOfPage.
      s.item_index = PageOfTab(model, static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0)));
      break;
    }
    default:
      break;
  }
  return s;
}

// The handle must have passed IsOurs, since the model behind it is used unchecked.
WindowSnapshot ReadWindow(HWND h) {
  Window& model = *WindowOf(h);
  WindowSnapshot s;
  s.id = reinterpret_cast<WindowId>(h);
  s.name = model.Name();
  s.caption = TextOf(h);
  s.style = model.Style();
  s.modal = model.IsModal();
  s.modal_result = model.IsModal() ? model.GetModalResult() : mrNone;
  s.enabled = IsWindowEnabled(h) != FALSE;
  RECT r;
  GetWindowRect(h, &r);
  s.bounds = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  GetClientRect(h, &r);
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  s.client = {r.right, r.bottom};
  s.stay_on_top = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  for (HWND child : Children(h)) s.controls.push_back(ReadControl(child));
  return s;
}

BOOL CALLBACK CollectOurs(HWND h, LPARAM list) {
  if (IsOurs(h) && IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  // TRUE keeps the enumeration going, whether or not this window was taken.
  return TRUE;
}

// Turns an id back into a handle, or null if the window is gone or is not the module's. It accepts
// disabled windows, so Snapshot, FireTimer and SaveScreenshot work while a modal window is open.
HWND WindowFrom(WindowId id) {
  HWND h = reinterpret_cast<HWND>(id);
  return IsWindow(h) && IsOurs(h) ? h : nullptr;
}

// A window a person can act on. Messages sent to a disabled window would still reach it, so the
// automation refuses what the mouse and keyboard could not do.
HWND ReachableWindow(WindowId id) {
  HWND h = WindowFrom(id);
  return Reachable(h) ? h : nullptr;
}

HWND ReachableControl(WindowId window, const std::string& name) {
  HWND parent = ReachableWindow(window);
  HWND h = parent != nullptr ? ChildNamed(parent, name) : nullptr;
  return Reachable(h) ? h : nullptr;
}

// Writes a 32-bit uncompressed bitmap. The positive height means that rows run from the bottom up,
// the order SaveScreenshot asks GetDIBits for, and four bytes per pixel leave no row padding to
// add.
bool WriteBmp(const std::string& path, int width, int height, const std::vector<BYTE>& pixels) {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The pixels follow both headers directly: 14 + 40 = 54 bytes.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  FILE* out = _wfopen(Utf8ToOle(path).c_str(), L"wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(&file, sizeof file, 1, out) == 1;
  // With ok tested last, the write is attempted even after an earlier failure.
  ok = std::fwrite(&info, sizeof info, 1, out) == 1 && ok;
  ok = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size() && ok;
  // fclose comes first so that the file is closed in any case; its result counts because buffered
  // bytes may fail only now.
  return std::fclose(out) == 0 && ok;
}

// Prints the controls over their window's picture, bottom of the z-order first (not every
// system prints the children of a window it is asked to print), and the parts of a control that
// are windows of their own (a grid's column titles) over it. Each draws into a bitmap of its
// own, as controls expect their own origin at the device origin.
void PrintChildren(HWND window, HDC dc, const RECT& window_rect) {
  // Starts at the last sibling and walks upwards, so higher controls are painted over lower ones.
  // Without children the inner GetWindow gives null and the loop does not run.
  for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child != nullptr;
       child = GetWindow(child, GW_HWNDPREV)) {
    if (!IsWindowVisible(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC own = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(own, bitmap);
    SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(own),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    // Places the control relative to the top-level window: a control at screen x 140 in a window
    // at 100 lands at 40. The recursion passes the same window_rect, so this holds at any depth.
    BitBlt(dc, r.left - window_rect.left, r.top - window_rect.top, width, height, own, 0, 0,
           SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a device context.
    SelectObject(own, old);
    DeleteObject(bitmap);
    DeleteDC(own);
    // Comes after the copy above, or the control's own picture would cover its inner windows.
    PrintChildren(child, dc, window_rect);
  }
}

// Wine leaves the caption and frame of a window to the window manager, and a virtual display has
// none: the picture gets them drawn as the system draws them, with the window's own caption.
void DrawFrame(HWND h, HDC dc, const RECT& window_rect) {
  // WS_CAPTION consists of two bits, one of which is WS_BORDER; comparing with the full mask keeps
  // out windows that have only a border.
  if ((GetWindowLongW(h, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return;
  POINT client{0, 0};
  ClientToScreen(h, &client);
  // The left border's width also serves as the top one. With the window at 100,200 and its client
  // area at 103,226, the border is 3 and the caption spans 3 to 26 vertically.
  const int border = client.x - window_rect.left;
  RECT frame{0, 0, window_rect.right - window_rect.left, window_rect.bottom - window_rect.top};
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  RECT caption{border, border, frame.right - border, client.y - window_rect.top};
  const bool tool = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
  DrawCaption(
      h, dc, &caption,
      DC_TEXT | DC_GRADIENT | (tool ? DC_SMALLCAP : 0) | (GetActiveWindow() == h ? DC_ACTIVE : 0));
}

class Win32Automation : public UiAutomation {
 public:
  std::vector<WindowSnapshot> OpenWindows() override {
    std::vector<HWND> ours;
    // The enumeration follows the z-order; looping over the model's windows below restores the
    // creation order.
    EnumWindows(&CollectOurs, reinterpret_cast<LPARAM>(&ours));
    std::vector<WindowSnapshot> out;
    for (Window* w : Window::All()) {  // in creation order
      for (HWND h : ours) {
        if (WindowOf(h) == w) out.push_back(ReadWindow(h));
      }
    }
    return out;
  }

  std::optional<WindowSnapshot> Snapshot(WindowId window) override {
    HWND h = WindowFrom(window);
    if (h == nullptr) return std::nullopt;
    return ReadWindow(h);
  }

  bool Click(WindowId window, const std::string& control) override {
    HWND h = ReachableControl(window, control);
    if (h == nullptr) return false;
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    // The class name is compared without regard to case, as Windows itself treats it.
    if (lstrcmpiW(cls, L"BUTTON") == 0) {
      SendMessageW(h, BM_CLICK, 0, 0);
    } else {
      // Other classes do not know BM_CLICK, so the parent gets the notification a clicked static
      // control would send.
      SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), STN_CLICKED),
                   reinterpret_cast<LPARAM>(h));
    }
    return true;
  }

  bool Type(WindowId window, const std::string& control, const std::string& text) override {
    HWND h = ReachableControl(window, control);
    if (h == nullptr || (GetWindowLongW(h, GWL_STYLE) & ES_READONLY) != 0) return false;
    SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Utf8ToOle(text).c_str()));
    // A multiline edit control sends no EN_CHANGE for WM_SETTEXT, so the parent is told here. A
    // single-line one sends its own too, so the handler may run twice.
    SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), EN_CHANGE),
                 reinterpret_cast<LPARAM>(h));
    return true;
  }

  bool Pick(WindowId window, const std::string& control, int index) override {
    HWND h = ReachableControl(window, control);
    // A negative index is refused early because CB_SETCURSEL takes -1 as a request to clear the
    // selection.
    if (h == nullptr || index < 0) return false;
    const Control& model = *ControlOf(h);
    const int id = GetDlgCtrlID(h);
    switch (model.Kind()) {
      case ControlKind::ComboBox:
        if (SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR) return false;
        // Setting the selection by message does not notify the parent, as a person's choice would.
        SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(h));
        return true;
      case ControlKind::Grid: {
        if (index >= SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)) return false;
        LVITEMW state{};
        // The mask names the bits to change. The list view reports the change to its parent
        // itself, so no notification follows here.
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        return SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(&state)) != 0;
      }
      case ControlKind::PageControl: {
        // Negative when the page has no tab to pick.
        const int tab = TabOfPage(model, index);
        if (tab < 0) return false;
        SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
        // TCM_SETCURSEL sends no TCN_SELCHANGE, so the parent would not switch pages without this.
        NMHDR header{h, static_cast<UINT_PTR>(id), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(GetParent(h), WM_NOTIFY, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(&header));
        return true;
      }
      default:
        return false;
    }
  }

  bool Tick(WindowId window, const std::string& control, bool checked) override {
    HWND h = ReachableControl(window, control);
    if (h == nullptr || ControlOf(h)->Kind() != ControlKind::CheckBox) return false;
    // BM_CLICK toggles the box, so it is sent only when the state differs. A box already in the
    // wanted state counts as success.
    if ((SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked) {
      SendMessageW(h, BM_CLICK, 0, 0);
    }
    return true;
  }

  bool PressKey(WindowId window, Key key) override {
    HWND h = ReachableWindow(window);
    // The window handles the key itself; its nonzero answer becomes true.
    return h != nullptr && SendMessageW(h, kPressKey, static_cast<WPARAM>(key), 0) != 0;
  }

  bool FireTimer(WindowId window, const std::string& timer) override {
    HWND h = WindowFrom(window);
    if (h == nullptr) return false;
    const Timer* t = WindowOf(h)->FindTimer(timer);
    if (t == nullptr || !t->Enabled()) return false;
    // The zero lParam means there is no timer callback, so the message goes to the window
    // procedure.
    SendMessageW(h, WM_TIMER, TimerId(*WindowOf(h), *t), 0);
    return true;
  }

  void ProcessPosted() override {
    MSG msg;
    // The null window takes every message of this thread, including input, paint and timer
    // messages, until none is left.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Has the window draw itself, frame and controls, into a bitmap: what reaches the screen
  // itself may lag behind (the display server receives a window's drawing some time later).
  bool SaveScreenshot(WindowId window, const std::string& bmp_path) override {
    HWND h = WindowFrom(window);
    if (h == nullptr) return false;
    RECT r;
    GetWindowRect(h, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL printed = PrintWindow(h, memory, 0);
    PrintChildren(h, memory, r);
    DrawFrame(h, memory, r);
    SelectObject(memory, old);
    const bool saved = SaveBitmap(memory, bitmap, width, height, bmp_path);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return printed && saved;
  }
};

}  // namespace

namespace win32 {

bool SaveBitmap(HDC dc, HBITMAP bitmap, int width, int height, const std::string& bmp_path) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
  const int lines =
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  // GDI leaves the fourth byte undefined; a picture viewer would take it for transparency.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  return lines == height && WriteBmp(bmp_path, width, height, pixels);
}

}  // namespace win32

UiAutomation& BackendAutomation() {
  static Win32Automation automation;
  return automation;
}

}  // namespace kl::ui
