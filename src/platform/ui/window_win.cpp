// The Windows backend: each model window is a real top-level window of our own class, each
// control a standard or common control (owner-drawn for pictures and the large drop-down
// buttons). A modal window runs its own message loop on the calling (host UI) thread.
#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/ui/automation.h"
#include "platform/ui/win32_common.h"
#include "platform/ui/window_peer.h"

namespace kl::ui {
namespace {

using namespace win32;

// Passing the address of this very function makes Windows return the module that contains this
// code, which need not be the host's executable. The unchanged-refcount flag means the handle
// takes no reference and must not be released with FreeLibrary.
HINSTANCE ModuleInstance() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleInstance), &self);
  return self;
}

DWORD StyleOf(WindowStyle style, bool border_icons = true) {
  switch (style) {
    case WindowStyle::Dialog:
      return WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    case WindowStyle::ToolWindow:
      return WS_POPUP | WS_CAPTION | (border_icons ? WS_SYSMENU : 0) | WS_CLIPCHILDREN;
    case WindowStyle::DropDown:
      return WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  }
  return WS_POPUP;
}

DWORD ExStyleOf(WindowStyle style) {
  switch (style) {
    case WindowStyle::Dialog:
      return WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    case WindowStyle::ToolWindow:
      return WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
    case WindowStyle::DropDown:
      return WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
  }
  return 0;
}

// The host's main window: the root owner of the active window, when it is not one of ours.
HWND HostMainWindow() {
  // GetActiveWindow sees only windows of the calling thread, so the result is null while another
  // thread's window is active. A null result leaves the new window without an owner.
  HWND active = GetActiveWindow();
  if (active == nullptr) return nullptr;
  HWND root = GetAncestor(active, GA_ROOTOWNER);
  return root != nullptr && WindowOf(root) == nullptr ? root : nullptr;
}

// A static text's alignment and wrapping. A line that does not wrap and is cut at the label's
// end shows that it is cut.
DWORD TextStyle(const Control& c) {
  const DWORD cut = c.WordWrap() ? 0 : SS_ENDELLIPSIS;
  switch (c.GetAlignment()) {
    case Alignment::Right:
      return SS_RIGHT | cut;
    case Alignment::Center:
      return SS_CENTER | cut;
    case Alignment::Left:
      break;
  }
  return c.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP | cut;
}

constexpr LONG_PTR kTextStyleMask = SS_TYPEMASK | SS_ELLIPSISMASK;

COLORREF Ref(const Color& c) { return RGB(c.r, c.g, c.b); }

// Links stay blue, light enough to read on a dark bar.
COLORREF LinkColorOn(COLORREF background) {
  return ContrastingText(background) == RGB(0, 0, 0) ? RGB(0, 0, 200) : RGB(170, 215, 255);
}

// How deep a control lies in containers: a container must sit below everything it holds.
int Depth(const Control& c) {
  // A control lying directly on the window has depth 0; a button in a panel on a page control has
  // depth 2.
  int depth = 0;
  for (const Control* p = c.Container(); p != nullptr; p = p->Container()) ++depth;
  return depth;
}

struct NativeClass {
  const wchar_t* name;
  DWORD style;
};

NativeClass NativeClassOf(const Control& c) {
  const DWORD base = WS_CHILD | WS_CLIPSIBLINGS;
  switch (c.Kind()) {
    case ControlKind::Panel:
      return {L"STATIC", base | SS_OWNERDRAW};
    case ControlKind::Label:
      return {L"STATIC", base | SS_NOPREFIX | TextStyle(c)};
    case ControlKind::LinkLabel:
      return {L"STATIC", base | SS_NOTIFY | SS_NOPREFIX | TextStyle(c)};
    case ControlKind::Button:
      return {L"BUTTON", base | WS_TABSTOP | BS_PUSHBUTTON};
    case ControlKind::DropDownButton:
    case ControlKind::ToolButton:
      return {L"BUTTON", base | WS_TABSTOP | BS_OWNERDRAW};
    case ControlKind::CheckBox:
      return {L"BUTTON", base | WS_TABSTOP | BS_AUTOCHECKBOX};
    case ControlKind::Edit:
      return {L"EDIT",
              base | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (c.UpperCase() ? ES_UPPERCASE : 0)};
    case ControlKind::SpinEdit:
      return {L"EDIT", base | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER};
    case ControlKind::Memo:
      return {L"EDIT", base | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL};
    case ControlKind::ComboBox:
      return {L"COMBOBOX", base | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST};
    case ControlKind::Grid:
      return {WC_LISTVIEWW,
              base | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS};
    case ControlKind::PageControl:
      return {WC_TABCONTROLW, base};
    case ControlKind::Image:
      return {L"STATIC", base | SS_OWNERDRAW | SS_NOTIFY};
  }
  return {L"STATIC", base};
}

// Keys for our windows whatever message loop fetches them: a fly-out is not modal, so the host's
// loop fetches its keys, and only a hook of the thread's messages sees them first. Installed
// while any of our windows exists on the thread.
class KeyHook {
 public:
  static void Acquire() {
    if (users_++ == 0) {
      hook_ = SetWindowsHookExW(WH_GETMESSAGE, &KeyHook::Proc, nullptr, GetCurrentThreadId());
    }
  }
  static void Release() {
    if (--users_ == 0 && hook_ != nullptr) {
      UnhookWindowsHookEx(hook_);
      hook_ = nullptr;
    }
  }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp);
  static thread_local inline int users_ = 0;
  static thread_local inline HHOOK hook_ = nullptr;
};

class Win32Peer : public WindowPeer {
 public:
  explicit Win32Peer(Window& window) : window_(window) {
    RegisterWindowClass();
    const Rect& b = window.Bounds();
    const DWORD ex = ExStyleOf(window.Style()) | (window.StayOnTop() ? WS_EX_TOPMOST : 0);
    first_owner_ = HostMainWindow();
    hwnd_ = CreateWindowExW(ex, kWindowClass, Utf8ToOle(window.Caption()).c_str(),
                            StyleOf(window.Style(), window.BorderIcons()), b.left, b.top, b.width,
                            b.height, first_owner_, nullptr, ModuleInstance(), this);
    SetPropW(hwnd_, kWindowProp, &window_);
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                               nullptr, ModuleInstance(), nullptr);
    SetPropW(hwnd_, kTooltipProp, tooltip_);
    KeyHook::Acquire();
    {
      Applying building(building_);
      for (const auto& c : window_.Controls()) ControlChanged(*c);
    }
    Restack();
    for (const auto& t : window_.Timers()) TimerChanged(*t);
  }

  ~Win32Peer() override {
    MSG msg;
    while (PeekMessageW(&msg, hwnd_, kRunPosted, kRunPosted, PM_REMOVE)) {
      delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    }
    for (auto& [control, hwnd] : children_) RemovePropW(hwnd, kControlProp);
    RemovePropW(hwnd_, kWindowProp);
    RemovePropW(hwnd_, kTooltipProp);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(tooltip_);
    DestroyWindow(hwnd_);
    KeyHook::Release();
    for (auto& [key, font] : fonts_) DeleteObject(font);
    for (auto& [color, brush] : brushes_) DeleteObject(brush);
  }

  void WindowChanged() override {
    Applying guard(applying_);
    SetWindowTextW(hwnd_, Utf8ToOle(window_.Caption()).c_str());
    ApplyFrame();
    const bool shown = IsWindowVisible(hwnd_) != FALSE;
    const bool showing = window_.Visible() && !shown;
    // The window keeps its place among the others unless it is shown (then it comes to the top
    // of its band) or moves into or out of the topmost band: re-asserting the band on every
    // change would lift a window over the fly-out it dropped down.
    const bool topmost = (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    HWND after = nullptr;
    UINT flags = SWP_NOACTIVATE;
    if (topmost != window_.StayOnTop()) {
      after = window_.StayOnTop() ? HWND_TOPMOST : HWND_NOTOPMOST;
    } else if (showing) {
      after = window_.StayOnTop() ? HWND_TOPMOST : HWND_TOP;
    } else {
      flags |= SWP_NOZORDER;
    }
    const Rect& b = window_.Bounds();
    SetWindowPos(hwnd_, after, b.left, b.top, b.width, b.height, flags);
    if ((IsWindowEnabled(hwnd_) != FALSE) != window_.Enabled()) {
      EnableWindow(hwnd_, window_.Enabled());
    }
    if (showing) {
      const bool activate = window_.ActivatesWhenShown();
      ShowWindow(hwnd_, window_.Maximized() ? SW_SHOWMAXIMIZED : activate ? SW_SHOW : SW_SHOWNA);
      if (activate) FocusChanged();
    } else if (!window_.Visible() && shown) {
      ShowWindow(hwnd_, SW_HIDE);
    } else if (shown && window_.Maximized() != (IsZoomed(hwnd_) != FALSE)) {
      ShowWindow(hwnd_, window_.Maximized() ? SW_MAXIMIZE : SW_RESTORE);
    }
  }

  // The close box and the owner, which can change after the window was made.
  void ApplyFrame() {
    const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    const LONG_PTR wanted = window_.Style() == WindowStyle::ToolWindow && !window_.BorderIcons()
                                ? style & ~static_cast<LONG_PTR>(WS_SYSMENU)
                                : style | (StyleOf(window_.Style()) & WS_SYSMENU);
    if (wanted != style) {
      SetWindowLongPtrW(hwnd_, GWL_STYLE, wanted);
      SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    // An owned window stays above its owner: a fly-out above the menu it dropped from. Let go,
    // it goes back to the owner it was made with.
    const Window* owner = window_.Owner();
    const HWND owner_hwnd = owner != nullptr && owner->Peer() != nullptr
                                ? reinterpret_cast<HWND>(owner->Peer()->Handle())
                            : IsWindow(first_owner_) ? first_owner_
                                                     : nullptr;
    if (GetWindow(hwnd_, GW_OWNER) != owner_hwnd) {
      SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner_hwnd));
    }
  }

  void ApplySpin(const Control& c, HWND edit, HWND spin) {
    // Attaching the arrows narrows the edit by their width: from the model's full bounds.
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.Minimum()),
                 static_cast<LPARAM>(c.Maximum()));
    EnableWindow(spin, c.EnabledWithContainers() && !c.ReadOnly());
    SetWindowPos(spin, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(spin, c.Showing() ? SW_SHOWNA : SW_HIDE);
  }

  // Whether the primary mouse button is down on the control this window dropped down from. The
  // button's state as it is now: the activation moves before the press reaches the thread.
  bool PressOnAnchor() const {
    const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (window_.Anchor() == nullptr || (GetAsyncKeyState(primary) & 0x8000) == 0) return false;
    POINT cursor;
    return GetCursorPos(&cursor) && ControlOf(WindowFromPoint(cursor)) == window_.Anchor();
  }

  // A control's hint is its tooltip.
  void ApplyHint(const Control& c, HWND h) {
    OleString hint = Utf8ToOle(c.Hint());
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(h);
    const bool has = SendMessageW(tooltip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.lpszText = hint.data();
    if (hint.empty()) {
      if (has) SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (has) {
      SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }

  void ControlChanged(Control& c) override {
    HWND h = ChildOf(c);
    Applying guard(applying_);
    const Rect& b = c.Bounds();
    const int height = c.Kind() == ControlKind::ComboBox ? b.height + 200 : b.height;
    SetWindowPos(h, nullptr, b.left, b.top, b.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(h, c.EnabledWithContainers());
    const auto font = reinterpret_cast<WPARAM>(FontFor(c.GetFont()));
    if (SendMessageW(h, WM_GETFONT, 0, 0) != static_cast<LRESULT>(font)) {
      SendMessageW(h, WM_SETFONT, font, FALSE);
    }
    ApplyKindState(c, h);
    ApplyHint(c, h);
    ShowWindow(h, c.Showing() ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(h, nullptr, TRUE);
    if (auto spin = spins_.find(&c); spin != spins_.end()) ApplySpin(c, h, spin->second);
    auto depth = depths_.find(&c);
    if (depth == depths_.end() || depth->second != Depth(c)) {
      depths_[&c] = Depth(c);
      if (!building_) Restack();
    }
  }

  // A window shown without the activation does not take the focus from the host either; it
  // gets it when the cashier activates it.
  void FocusChanged() override {
    if (!IsWindowVisible(hwnd_)) return;
    if (!window_.ActivatesWhenShown() && GetActiveWindow() != hwnd_) return;
    Control* focused = window_.Focused();
    ::SetFocus(focused != nullptr ? ChildOf(*focused) : hwnd_);
  }

  void TimerChanged(Timer& timer) override {
    // The WM_TIMER case in Handle reads the id as the timer's position plus one, so the two must
    // agree. Calling SetTimer with an id already in use replaces that timer, so a new interval
    // takes effect without a KillTimer first.
    const UINT_PTR id = TimerId(window_, timer);
    if (timer.Enabled()) {
      SetTimer(hwnd_, id, static_cast<UINT>(timer.Interval()), nullptr);
    } else {
      KillTimer(hwnd_, id);
    }
  }

  void RunModal() override {
    if (auto responder = Automation().TakeResponder()) {
      responder_ = std::move(*responder);
      PostMessageW(hwnd_, kAnswerModal, 0, 0);
    }
    MSG msg;
    while (window_.GetModalResult() == mrNone) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // The application is quitting: leave the loop and let the host see the quit too.
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
        window_.SetModalResult(mrCancel);
        break;
      }
      if (TakeKey(msg)) continue;  // when no hook could be installed
      if (!IsDialogMessageW(hwnd_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      NoteFocus();
    }
  }

  void Post(std::function<void()> call) override {
    // A message can carry only a pointer, so the call moves to the heap and the message owns it.
    // It is freed in one of three places: after it runs in Handle, in the destructor if it was
    // never read, or here if posting fails.
    auto* heap = new std::function<void()>(std::move(call));
    if (!PostMessageW(hwnd_, kRunPosted, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
  }

  std::uintptr_t Handle() const override { return reinterpret_cast<std::uintptr_t>(hwnd_); }

  // Enter, Escape and Tab of a message on its way to one of our windows, whatever message loop
  // fetched it (ours while modal, the host's otherwise); true when the window took the key.
  static bool TakeKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.hwnd == nullptr) return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    Window* window = root != nullptr ? WindowOf(root) : nullptr;
    if (window == nullptr || window->Peer() == nullptr) return false;
    return static_cast<Win32Peer*>(window->Peer())->HandledKey(msg);
  }

  // The entry point Windows calls for every window of the class. It finds the peer in the window's
  // user data and lets it handle the message first; whatever the peer does not finish goes to the
  // default procedure.
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* peer = reinterpret_cast<Win32Peer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // hwnd_ is assigned only when CreateWindowExW returns. Messages sent during creation therefore
    // fail this test and get default handling, before the controls and the rest of the
    // constructor's work exist.
    if (peer != nullptr && peer->hwnd_ == hwnd) {
      LRESULT result = 0;
      if (peer->Handle(message, wp, lp, result)) return result;
    }
    return DefWindowProcW(hwnd, message, wp, lp);
  }

 private:
  // Sets a flag for the length of a scope. It restores the old value and not false, so guards can
  // nest: an inner guard saves true and puts true back, and only the outer one returns the flag to
  // false.
  class Applying {
   public:
    explicit Applying(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~Applying() { flag_ = old_; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

   private:
    bool& flag_;
    bool old_;
  };

  static void RegisterWindowClass() {
    static const bool registered = [] {
      INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES |
                                      ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
      InitCommonControlsEx(&common);
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &Win32Peer::WndProc;
      wc.hInstance = ModuleInstance();
      wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = kWindowClass;
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
  }

  HWND ChildOf(Control& c) {
    auto it = children_.find(&c);
    if (it != children_.end()) return it->second;
    const NativeClass native = NativeClassOf(c);
    DWORD ex = c.Kind() == ControlKind::Grid ? WS_EX_CLIENTEDGE : 0;
    DWORD style = native.style;
    if (c.Kind() == ControlKind::Grid && !c.ShowTitles()) style |= LVS_NOCOLUMNHEADER;
    if (c.Kind() == ControlKind::Edit && c.PasswordChar() != '\0') style |= ES_PASSWORD;
    HWND h = CreateWindowExW(ex, native.name, L"", style, 0, 0, 0, 0, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(c))),
                             ModuleInstance(), nullptr);
    SetPropW(h, kControlProp, &c);
    if (c.Kind() == ControlKind::Grid) {
      SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    }
    children_[&c] = h;
    // A spin edit's arrows: an up-down control at the edit's right that writes the number into
    // the edit, which reports it as typed.
    if (c.Kind() == ControlKind::SpinEdit) {
      spins_[&c] = CreateWindowExW(
          0, UPDOWN_CLASSW, L"",
          WS_CHILD | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
          hwnd_, nullptr, ModuleInstance(), nullptr);
    }
    return h;
  }

  // Containers sit behind what they hold, however late either was added: a new child window
  // goes to the bottom, and a sibling above clips it away (the controls clip their siblings).
  // Shallow controls go to the top first, so the deepest end up above all.
  void Restack() {
    std::vector<std::pair<int, HWND>> order;
    for (const auto& c : window_.Controls()) {
      auto it = children_.find(c.get());
      if (it != children_.end()) order.emplace_back(Depth(*c), it->second);
    }
    // The stable sort keeps model order among controls of equal depth, and each SetWindowPos puts
    // its window above the earlier ones. With depths A 0, B 1, C 0 the order is A, C, B, so B ends
    // on top and C lies above A.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, h] : order) {
      SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }

  // The id is the control's position in the window's list plus kFirstControlId, and ControlById
  // reverses that. A native control keeps the id it was created with, so positions must not shift
  // afterwards.
  int IdOf(const Control& c) const {
    const auto& all = window_.Controls();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].get() == &c) return kFirstControlId + static_cast<int>(i);
    }
    return 0;
  }

  Control* ControlById(int id) const {
    const auto& all = window_.Controls();
    const int index = id - kFirstControlId;
    // Ids outside the list's range give null, and OnCommand then ignores the command.
    return index >= 0 && index < static_cast<int>(all.size()) ? all[index].get() : nullptr;
  }

  HFONT FontFor(const Font& font) {
    // The two low bits hold bold and underline, so each combination has its own key: size 9 plain
    // is 36, size 9 bold and underlined is 39, and size 10 plain starts at 40.
    const int key = font.size * 4 + (font.bold ? 2 : 0) + (font.underline ? 1 : 0);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HDC screen = GetDC(nullptr);
    // Converts points to pixels: 9 points at 96 dots per inch give 9 * 96 / 72 = 12. The minus
    // sign tells CreateFontW that this is the height of the characters, not of the whole line
    // cell.
    const int height = -MulDiv(font.size, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT created =
        CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, font.underline, FALSE,
                    DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Tahoma");
    // Controls keep using this handle after WM_SETFONT without owning it, so the cache holds it
    // until the destructor.
    fonts_[key] = created;
    return created;
  }

  // Cached because StaticColors hands the brush to Windows, which uses it after the handler has
  // returned. The peer remains the owner, so a caller must not delete it.
  HBRUSH BrushFor(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    return brushes_[color] = CreateSolidBrush(color);
  }

  void ApplyKindState(Control& c, HWND h) {
    switch (c.Kind()) {
      case ControlKind::Label:
      case ControlKind::LinkLabel: {
        const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
        const LONG_PTR wanted = (style & ~kTextStyleMask) | TextStyle(c);
        if (wanted != style) SetWindowLongPtrW(h, GWL_STYLE, wanted);
        SetWindowTextW(h, Utf8ToOle(c.Caption()).c_str());
        break;
      }
      case ControlKind::Button: {
        SetWindowTextW(h, Utf8ToOle(c.Caption()).c_str());
        SendMessageW(h, BM_SETSTYLE, c.IsDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        break;
      }
      case ControlKind::CheckBox:
        SetWindowTextW(h, Utf8ToOle(c.Caption()).c_str());
        SendMessageW(h, BM_SETCHECK, c.Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case ControlKind::Edit:
      case ControlKind::Memo:
      case ControlKind::SpinEdit: {
        const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
        const LONG_PTR wanted = c.UpperCase() ? style | ES_UPPERCASE : style & ~ES_UPPERCASE;
        if (wanted != style) SetWindowLongPtrW(h, GWL_STYLE, wanted);
        SendMessageW(h, EM_LIMITTEXT, static_cast<WPARAM>(c.MaxLength()), 0);
        SendMessageW(h, EM_SETPASSWORDCHAR, static_cast<WPARAM>(c.PasswordChar()), 0);
        SendMessageW(h, EM_SETREADONLY, c.ReadOnly(), 0);
        if (TextOf(h) != c.Caption()) SetWindowTextW(h, Utf8ToOle(c.Caption()).c_str());
        break;
      }
      case ControlKind::ComboBox:
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : c.Items()) {
          SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToOle(item).c_str()));
        }
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(c.ItemIndex()), 0);
        break;
      case ControlKind::Grid:
        ApplyGrid(c, h);
        break;
      case ControlKind::PageControl:
        FillTabs(c, h);
        break;
      default:
        SetWindowTextW(h, Utf8ToOle(c.Caption()).c_str());
        break;
    }
  }

  static std::string TextOf(HWND h) {
    // The reported length can be larger than the text really is, and the extra character makes
    // room for the terminating null. GetWindowTextW returns the number of characters copied, and
    // the string is cut to that.
    OleString text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    return OleToUtf8(text);
  }

  // What a grid was last filled with: a change of its selection alone keeps its rows, and so
  // its scroll position, and only moves the selection, into view.
  struct GridContent {
    std::vector<GridColumn> columns;
    std::vector<std::vector<std::string>> rows;
  };
  static bool SameColumns(const std::vector<GridColumn>& a, const std::vector<GridColumn>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      return x.title == y.title && x.width == y.width && x.alignment == y.alignment;
    });
  }

  void ApplyGrid(const Control& c, HWND h) {
    GridContent& shown = grids_[&c];
    if (!SameColumns(shown.columns, c.Columns()) || shown.rows != c.Rows()) {
      FillGrid(c, h);
      shown = {c.Columns(), c.Rows()};
    }
    const int selected =
        static_cast<int>(SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (selected == c.ItemIndex()) return;
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (c.ItemIndex() < 0) {
      SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
      return;
    }
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(c.ItemIndex()),
                 reinterpret_cast<LPARAM>(&state));
    SendMessageW(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c.ItemIndex()), FALSE);
  }

  static void FillGrid(const Control& c, HWND h) {
    SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
    while (SendMessageW(h, LVM_DELETECOLUMN, 0, 0)) {
    }
    for (size_t i = 0; i < c.Columns().size(); ++i) {
      const GridColumn& column = c.Columns()[i];
      OleString title = Utf8ToOle(column.title);
      LVCOLUMNW lvc{};
      lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      lvc.fmt = column.alignment == Alignment::Right    ? LVCFMT_RIGHT
                : column.alignment == Alignment::Center ? LVCFMT_CENTER
                                                        : LVCFMT_LEFT;
      lvc.cx = column.width;
      lvc.pszText = title.data();
      SendMessageW(h, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&lvc));
    }
    for (size_t r = 0; r < c.Rows().size(); ++r) {
      for (size_t col = 0; col < c.Rows()[r].size() && col < c.Columns().size(); ++col) {
        OleString text = Utf8ToOle(c.Rows()[r][col]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        item.iSubItem = static_cast<int>(col);
        item.pszText = text.data();
        SendMessageW(h, col == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, r,
                     reinterpret_cast<LPARAM>(&item));
      }
    }
  }

  // Hidden pages get no tab, so tab numbers and page indexes can differ. With pages 0, 1 and 2 and
  // page 1 hidden, page 2 is tab 1. TabOfPage converts here, and PageOfTab converts back in
  // OnNotify.
  static void FillTabs(const Control& c, HWND h) {
    SendMessageW(h, TCM_DELETEALLITEMS, 0, 0);
    int tab = 0;
    for (const Page& page : c.Pages()) {
      if (!page.tab_visible) continue;
      OleString caption = Utf8ToOle(page.caption);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = caption.data();
      SendMessageW(h, TCM_INSERTITEMW, static_cast<WPARAM>(tab++), reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(TabOfPage(c, c.ActivePage())), 0);
  }

  // Enter, Escape and Tab work as in the system's dialogs, in the model's terms (its focused,
  // default and cancel buttons, its focus order), for modal windows and fly-outs alike; Enter
  // stays in a memo. A modal window keeps all three keys to itself.
  bool HandledKey(const MSG& msg) {
    Key key;
    switch (msg.wParam) {
      case VK_ESCAPE:
        key = Key::Escape;
        break;
      case VK_TAB:
        key = Key::Tab;
        break;
      case VK_RETURN: {
        const Control* focused = ControlOf(msg.hwnd);
        if (focused != nullptr && focused->Kind() == ControlKind::Memo) return false;
        key = Key::Enter;
        break;
      }
      default:
        return false;
    }
    NoteFocus();
    return window_.HandleKey(key) || window_.IsModal();
  }

  void NoteFocus() {
    HWND focus = GetFocus();
    if (focus == hwnd_) {
      window_.ScreenFocusMovedTo(nullptr);
    } else if (focus != nullptr && GetParent(focus) == hwnd_) {
      window_.ScreenFocusMovedTo(ControlOf(focus));
    }
  }

  void OnCommand(WPARAM wp, HWND from) {
    Control* c = ControlById(LOWORD(wp));
    // Events raised while the peer is writing model state to the screen are echoes and must not
    // reach the model as user actions.
    if (c == nullptr || applying_) return;
    switch (HIWORD(wp)) {
      case BN_CLICKED:  // also STN_CLICKED of labels, links and images
        if (c->Kind() == ControlKind::CheckBox) {
          // The automatic check box has already changed its own mark when this arrives, so the
          // state read here is the new one.
          c->DoTick(SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED);
        } else {
          c->DoClick();
        }
        break;
      case EN_CHANGE:
        if (c->Kind() == ControlKind::Edit || c->Kind() == ControlKind::Memo ||
            c->Kind() == ControlKind::SpinEdit) {
          c->DoType(TextOf(from));
        }
        break;
      case CBN_SELCHANGE:
        c->DoPick(static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0)));
        break;
      default:
        break;
    }
  }

  // Handles the notices of tab controls and grids. As in OnCommand, those raised by the peer's own
  // updates are ignored.
  void OnNotify(const NMHDR& header) {
    Control* c = ControlOf(header.hwndFrom);
    if (c == nullptr || applying_) return;
    if (header.code == TCN_SELCHANGE) {
      const int tab = static_cast<int>(SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0));
      c->DoPick(PageOfTab(*c, tab));
    } else if (header.code == LVN_ITEMCHANGED) {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // The list reports every state change, including the row that loses the selection. Only a
      // change from unselected to selected counts: going from row 2 to row 5 raises a notice for
      // each, and just row 5 becomes a pick.
      if ((change.uNewState & LVIS_SELECTED) != 0 && (change.uOldState & LVIS_SELECTED) == 0) {
        c->DoPick(change.iItem);
      }
    }
  }

  // A grid shows its selected row in the selection colours also while another control has the
  // focus (the dialog's default button does at first): the cashier must see which row a click on
  // the button takes, and the system's pale grey for it is barely visible.
  bool CustomDrawGrid(NMHDR& header, LRESULT& result) {
    const Control* c = ControlOf(header.hwndFrom);
    // False leaves the drawing to the default procedure, as for custom-draw notices from controls
    // that are not grids.
    if (c == nullptr || c->Kind() != ControlKind::Grid) return false;
    auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
      // Without this answer the list would not ask again for each row, and the code below would
      // not be reached.
      result = CDRF_NOTIFYITEMDRAW;
      return true;
    }
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return false;
    // The list itself is asked, because the selected flag in the draw structure is not reliable
    // for a list with LVS_SHOWSELALWAYS.
    const LRESULT state =
        SendMessageW(header.hwndFrom, LVM_GETITEMSTATE, draw.nmcd.dwItemSpec, LVIS_SELECTED);
    result = CDRF_DODEFAULT;
    if ((state & LVIS_SELECTED) != 0) {
      // With the flag left on, the list would paint its own selection colours over the two set
      // here.
      draw.nmcd.uItemState &= ~CDIS_SELECTED;
      draw.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
      draw.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
      result = CDRF_NEWFONT;  // what tells the grid to take the colours set here
    }
    return true;
  }

  void OnDrawItem(const DRAWITEMSTRUCT& item) {
    const Control* c = ControlOf(item.hwndItem);
    if (c == nullptr) return;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    if (c->Kind() == ControlKind::Panel) {
      DrawPanel(*c, dc, r);
      return;
    }
    if (c->Kind() == ControlKind::Image) {
      // The background is painted first, so an image control without a picture shows what lies
      // behind it.
      FillRect(dc, &r, BrushFor(BackgroundOf(*c)));
      if (const Picture* picture = c->ShownPicture()) DrawPicture(dc, *picture, r);
      return;
    }
    DrawButton(*c, dc, r, (item.itemState & ODS_SELECTED) != 0);
  }

  // A panel's caption (a status bar's message) sits at its left, vertically centred.
  void DrawPanel(const Control& c, HDC dc, RECT r) {
    const COLORREF face = Ref(c.GetColor());
    FillRect(dc, &r, BrushFor(face));
    if (c.Caption().empty()) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ContrastingText(face));
    // The previous font goes back into the device context at the end; the context belongs to the
    // system, while the font belongs to the peer's cache.
    const HGDIOBJ old_font = SelectObject(dc, FontFor(c.GetFont()));
    OleString text = Utf8ToOle(c.Caption());
    r.left += 4;
    r.right -= 4;
    DrawTextW(dc, text.c_str(), -1, &r,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old_font);
  }

  // Large drop-down buttons: picture at the left, bold title over the caption, an arrow
  // pointing right. Tool buttons: their picture, else their caption, centred.
  void DrawButton(const Control& c, HDC dc, RECT r, bool pushed) {
    const bool down = pushed || c.Pressed();
    const int face = down ? COLOR_3DSHADOW : COLOR_BTNFACE;
    FillRect(dc, &r, GetSysColorBrush(face));
    DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    // The device context comes with whatever text colour the system left in it.
    SetTextColor(dc, c.EnabledWithContainers() ? ContrastingText(GetSysColor(face))
                                               : GetSysColor(COLOR_GRAYTEXT));
    const HGDIOBJ old_font = SelectObject(dc, FontFor(c.GetFont()));
    DrawButtonContent(c, dc, r);
    SelectObject(dc, old_font);
  }

  void DrawButtonContent(const Control& c, HDC dc, RECT r) {
    const Picture* shown = c.ShownPicture();
    Picture greyed;
    if (shown != nullptr && !c.EnabledWithContainers()) greyed = Greyed(*shown);
    const Picture* picture = shown != nullptr && !c.EnabledWithContainers() ? &greyed : shown;
    if (c.Kind() == ControlKind::ToolButton) {
      if (picture != nullptr) {
        const int side = std::min(r.right - r.left, r.bottom - r.top) - 6;
        const int x = (r.left + r.right - side) / 2;
        const int y = (r.top + r.bottom - side) / 2;
        DrawPicture(dc, *picture, RECT{x, y, x + side, y + side});
      } else {
        OleString text = Utf8ToOle(c.Caption());
        DrawTextW(dc, text.c_str(), -1, &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      }
      return;
    }
    RECT text_box{r.left + 8, r.top + 4, r.right - 16, r.bottom - 4};
    if (picture != nullptr) {
      const int top = (r.top + r.bottom - 32) / 2;
      DrawPicture(dc, *picture, RECT{r.left + 6, top, r.left + 38, top + 32});
      text_box.left = r.left + 44;
    }
    DrawTitleOverCaption(dc, text_box, c.Title(), c.Caption(), c.GetFont().size,
                         [this](const Font& font) { return FontFor(font); });
    // The arrow says that the button opens a fly-out; a button on a fly-out does what it says.
    if (window_.Style() == WindowStyle::DropDown) return;
    RECT arrow{r.right - 16, r.top, r.right - 4, r.bottom};
    DrawTextW(dc, L"\x25B8", -1, &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

  // What a control is seen against: the colour of the panel or the tab page it lies on, else the
  // window's face.
  COLORREF BackgroundOf(const Control& c) {
    for (const Control* p = c.Container(); p != nullptr; p = p->Container()) {
      if (p->Kind() == ControlKind::Panel) return Ref(p->GetColor());
      if (p->Kind() == ControlKind::PageControl)
        return PageColor(ChildOf(*const_cast<Control*>(p)));
    }
    return GetSysColor(COLOR_BTNFACE);
  }

  // The colour a tab control fills its page with, which the theme decides (white in some, the
  // face colour in others): read once from the control's own drawing, in the middle of its page.
  COLORREF PageColor(HWND tabs) {
    auto known = page_colors_.find(tabs);
    if (known != page_colors_.end()) return known->second;
    RECT r;
    GetClientRect(tabs, &r);
    if (r.right < 16 || r.bottom < 16) return GetSysColor(COLOR_BTNFACE);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(tabs, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                 PRF_CLIENT | PRF_ERASEBKGND);
    RECT page = r;
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    const COLORREF color =
        GetPixel(memory, (page.left + page.right) / 2, (page.top + page.bottom) / 2);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (color == CLR_INVALID) return GetSysColor(COLOR_BTNFACE);
    return page_colors_[tabs] = color;
  }

  // Static texts are painted on the colour of what they lie on, in a text colour that reads there.
  HBRUSH StaticColors(const Control* c, HDC dc) {
    const COLORREF back = c != nullptr ? BackgroundOf(*c) : GetSysColor(COLOR_BTNFACE);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, back);
    if (c != nullptr && c->Kind() == ControlKind::LinkLabel && !c->Url().empty()) {
      SetTextColor(dc, LinkColorOn(back));
    } else if (c != nullptr && !c->EnabledWithContainers()) {
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else if (c != nullptr && c->TextColor() != nullptr) {
      SetTextColor(dc, Ref(*c->TextColor()));
    } else {
      SetTextColor(dc, ContrastingText(back));
    }
    return BrushFor(back);
  }

  bool Handle(UINT message, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (message) {
      case WM_COMMAND:
        OnCommand(wp, reinterpret_cast<HWND>(lp));
        return true;
      case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lp)->code == NM_CUSTOMDRAW) {
          return CustomDrawGrid(*reinterpret_cast<NMHDR*>(lp), result);
        }
        OnNotify(*reinterpret_cast<const NMHDR*>(lp));
        return false;
      case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
      case WM_CTLCOLORSTATIC:
        result = reinterpret_cast<LRESULT>(
            StaticColors(ControlOf(reinterpret_cast<HWND>(lp)), reinterpret_cast<HDC>(wp)));
        return true;
      case WM_TIMER: {
        const auto& timers = window_.Timers();
        if (wp >= 1 && wp <= timers.size()) timers[wp - 1]->Fire();
        return true;
      }
      case WM_MOVE:
      case WM_SIZE:
        if (!applying_) {
          RECT r;
          GetWindowRect(hwnd_, &r);
          window_.ScreenMovedTo({r.left, r.top, r.right - r.left, r.bottom - r.top},
                                IsZoomed(hwnd_) != FALSE);
        }
        return false;
      case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) window_.ScreenDeactivated(PressOnAnchor());
        return false;
      case WM_CLOSE:
        window_.Close();
        return true;
      case kRunPosted: {
        std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lp));
        (*call)();
        return true;
      }
      case kAnswerModal: {
        ModalResponder responder = std::move(responder_);
        responder_ = nullptr;
        if (responder) responder(Automation(), Handle());
        return true;
      }
      case kPressKey:
        result = window_.HandleKey(static_cast<Key>(wp)) ? 1 : 0;
        return true;
      default:
        return false;
    }
  }

  Window& window_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  HWND first_owner_ = nullptr;
  bool applying_ = false;
  bool building_ = false;
  std::map<const Control*, HWND> children_;
  std::map<const Control*, int> depths_;
  std::map<const Control*, GridContent> grids_;
  std::map<HWND, COLORREF> page_colors_;
  std::map<const Control*, HWND> spins_;
  std::map<int, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  ModalResponder responder_;
};

LRESULT CALLBACK KeyHook::Proc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == PM_REMOVE) {
    auto* msg = reinterpret_cast<MSG*>(lp);
    if (Win32Peer::TakeKey(*msg)) msg->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// Every visible, enabled top-level window of the thread: the host's own windows, whatever
// their owner, and the module's, whose model is told so that it refuses input as well.
class Win32DisabledWindows : public DisabledWindows {
 public:
  // The active window is noted before anything is disabled. Windows that are already disabled are
  // not collected, so they are not enabled by mistake later: with one modal window over another,
  // closing the inner one enables the outer one but not the host windows that the outer one
  // disabled.
  explicit Win32DisabledWindows(HWND modal) : modal_(modal), active_(GetActiveWindow()) {
    EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
    for (HWND h : windows_) Enable(h, false);
  }
  ~Win32DisabledWindows() override {
    for (HWND h : windows_) {
      // A window may have been destroyed while the modal one was open, so each handle is checked
      // before use.
      if (IsWindow(h)) Enable(h, true);
    }
    // This comes after the loop above because the window to activate is usually among those that
    // were disabled, and a disabled window is not activated.
    if (active_ != nullptr && IsWindow(active_) && IsWindowVisible(active_) &&
        IsWindowEnabled(active_)) {
      SetActiveWindow(active_);
    }
  }

 private:
  static BOOL CALLBACK Collect(HWND h, LPARAM self) {
    auto* me = reinterpret_cast<Win32DisabledWindows*>(self);
    if (h != me->modal_ && IsWindowVisible(h) && IsWindowEnabled(h)) me->windows_.push_back(h);
    return TRUE;
  }
  static void Enable(HWND h, bool enabled) {
    // One of our own windows is changed through its model. If only the native window were
    // disabled, the next WindowChanged would see a difference and enable it again.
    if (Window* model = WindowOf(h)) {
      model->SetEnabled(enabled);
    } else {
      EnableWindow(h, enabled);
    }
  }

  HWND modal_;
  HWND active_;
  std::vector<HWND> windows_;
};

}  // namespace

std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window) {
  return std::make_unique<Win32Peer>(window);
}

// The other windows stay disabled for as long as the returned object lives; destroying it enables
// them. The modal window must already have its native handle, or it could not be told apart from
// the rest.
std::unique_ptr<DisabledWindows> DisableOtherWindows(Window& modal) {
  return std::make_unique<Win32DisabledWindows>(reinterpret_cast<HWND>(modal.Handle()));
}

Insets FrameInsets(WindowStyle style) {
  RECT r{0, 0, 0, 0};
  // An empty client area is grown to the full window, so left and top come out negative. A frame
  // of 3 with a caption of 26 gives -3 and -26, which are returned as insets of 3 and 26.
  AdjustWindowRectEx(&r, StyleOf(style), FALSE, ExStyleOf(style));
  return {-r.left, -r.top, r.right, r.bottom};
}

Rect ScreenWorkAreaAt(Point point) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST),
                       &info)) {
    return ScreenWorkArea();
  }
  const RECT& r = info.rcWork;
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect ScreenWorkArea() {
  // These starting values remain as the answer if the system call fails.
  RECT r{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool HostMainWindowBounds(Rect& bounds) {
  HWND host = HostMainWindow();
  RECT r;
  // On false the caller's bounds are left as they were.
  if (host == nullptr || !GetWindowRect(host, &r)) return false;
  bounds = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  return true;
}

void PlayDefaultBeep() { MessageBeep(MB_OK); }

void ShowBusyCursor(bool busy) {
  static HCURSOR previous = nullptr;
  if (busy) {
    // SetCursor returns the cursor shown until now, which is kept for the call that ends the busy
    // state. It can be null when no cursor was set, and then the arrow is used.
    previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
  } else {
    SetCursor(previous != nullptr ? previous : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
  }
}

}  // namespace kl::ui
