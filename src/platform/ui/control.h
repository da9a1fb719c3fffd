// One control of a window in the retained model: its kind, place and state. Every change goes
// through a setter so that the window's backend can mirror it on screen; events from the screen
// come back through the Do* operations, which keep the model the source of truth.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/modal_result.h"
#include "platform/ui/picture.h"

namespace kl::ui {

class Window;

enum class ControlKind {
  Panel,           // a plain or coloured area that holds other controls
  Label,           // static text; bold, size and word wrap from its font
  LinkLabel,       // text that opens its Url when clicked, underlined while it has one
  Button,          // push button; may close a modal window with its modal result
  DropDownButton,  // large button: bold title above a caption, an image, a pressed state
  ToolButton,      // small flat button carrying an action, shown by its image and hint
  CheckBox,
  Edit,      // one line of text, optionally masked, with a maximum length
  Memo,      // several lines of text
  SpinEdit,  // a whole number between a minimum and a maximum
  ComboBox,  // drop-down list: pick one of Items
  Grid,      // rows and columns, one selected row
  PageControl,
  Image,  // one picture, own or from an image list
};

const char* ControlKindName(ControlKind kind);

enum class Alignment { Left, Center, Right };

struct Font {
  int size = 9;  // points
  bool bold = false;
  bool underline = false;
  friend bool operator==(const Font&, const Font&) = default;
};

struct GridColumn {
  std::string title;
  int width = 80;
  Alignment alignment = Alignment::Left;
};

struct Page {
  std::string name;
  std::string caption;
  bool tab_visible = true;
};

class Control {
 public:
  using Handler = std::function<void(Control&)>;

  Control(Window& window, ControlKind kind, std::string name);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Window& OwnerWindow() const { return window_; }
  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }

  // Containment: a control inside a panel, or on a page of a page control, is shown only while
  // its container is shown (and, for a page, while that page is the active one).
  void SetContainer(Control* container, int page = -1);
  Control* Container() const { return container_; }
  int ContainerPage() const { return container_page_; }
  // Own visibility, as set.
  bool Visible() const { return visible_; }
  // Whether a person could see it now: own visibility and every container's.
  bool Showing() const;

  void SetBounds(Rect bounds);
  const Rect& Bounds() const { return bounds_; }
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  // Own enabling and every container's: what a person sees greyed out.
  bool EnabledWithContainers() const;
  void SetCaption(std::string caption);
  const std::string& Caption() const { return caption_; }
  void SetFont(Font font);
  const Font& GetFont() const { return font_; }
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return word_wrap_; }
  void SetAlignment(Alignment alignment);
  Alignment GetAlignment() const { return alignment_; }
  void SetHint(std::string hint);
  const std::string& Hint() const { return hint_; }
  // The fill of a panel.
  void SetColor(Color color);
  const Color& GetColor() const { return color_; }
  // The colour of a label's text; without one it takes whichever of black and white reads on
  // what it lies on.
  void SetTextColor(Color color);
  const Color* TextColor() const { return has_text_color_ ? &text_color_ : nullptr; }

  // Buttons. A button with a modal result closes its modal window with that result; the
  // default button answers Enter, the cancel button answers Escape.
  void SetModalResult(ModalResult result);
  ModalResult GetModalResult() const { return modal_result_; }
  void SetDefault(bool value);
  bool IsDefault() const { return default_; }
  void SetCancel(bool value);
  bool IsCancel() const { return cancel_; }
  // Drop-down and tool buttons.
  void SetTitle(std::string title);
  const std::string& Title() const { return title_; }
  void SetImageIndex(int index);
  int ImageIndex() const { return image_index_; }
  void SetPressed(bool pressed);
  bool Pressed() const { return pressed_; }
  void SetAction(std::string action);
  const std::string& Action() const { return action_; }

  // Check boxes.
  void SetChecked(bool checked);
  bool Checked() const { return checked_; }

  // Edits, memos and spin edits: the text is the caption.
  void SetMaxLength(int length);  // 0: no limit
  int MaxLength() const { return max_length_; }
  void SetPasswordChar(char c);  // '\0': shown as typed
  char PasswordChar() const { return password_char_; }
  void SetReadOnly(bool value);
  bool ReadOnly() const { return read_only_; }
  // Edits that turn whatever is typed into capitals as it is typed.
  void SetUpperCase(bool value);
  bool UpperCase() const { return upper_case_; }
  void SetRange(int minimum, int maximum);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }

  // Drop-down lists.
  void SetItems(std::vector<std::string> items);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItemIndex(int index);
  int ItemIndex() const { return item_index_; }

  // Grids. The selected row is ItemIndex.
  void SetColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& Columns() const { return columns_; }
  void SetShowTitles(bool value);
  bool ShowTitles() const { return show_titles_; }
  void SetRows(std::vector<std::vector<std::string>> rows);
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

  // Page controls. The active page is ItemIndex.
  void SetPages(std::vector<Page> pages);
  const std::vector<Page>& Pages() const { return pages_; }
  void SetTabVisible(int page, bool visible);
  void SetActivePage(int page) { SetItemIndex(page); }
  int ActivePage() const { return item_index_; }

  // Images and buttons with pictures: an own picture, or ImageIndex in the window's image list.
  void SetPicture(Picture picture);
  const Picture* OwnPicture() const { return has_picture_ ? &picture_ : nullptr; }
  const Picture* ShownPicture() const;

  void SetUrl(std::string url);
  const std::string& Url() const { return url_; }

  // Events, raised by the Do* operations below.
  Handler OnClick;
  Handler OnChange;
  Handler OnEnter;  // received the focus

  // What a person does to the control. They are refused (false) while the control is not
  // showing or disabled, or its window is disabled, as on screen.
  bool DoClick();
  bool DoType(const std::string& text);
  bool DoPick(int index);
  bool DoTick(bool checked);

 private:
  void Changed();
  // A container's showing and enabling are its contents' too.
  void ContainerChanged();
  bool Usable() const;

  Window& window_;
  const ControlKind kind_;
  const std::string name_;
  Control* container_ = nullptr;
  int container_page_ = -1;
  Rect bounds_;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  Font font_;
  bool word_wrap_ = false;
  Alignment alignment_ = Alignment::Left;
  std::string hint_;
  Color color_{240, 240, 240};
  Color text_color_;
  bool has_text_color_ = false;
  ModalResult modal_result_ = mrNone;
  bool default_ = false;
  bool cancel_ = false;
  std::string title_;
  int image_index_ = -1;
  bool pressed_ = false;
  std::string action_;
  bool checked_ = false;
  int max_length_ = 0;
  char password_char_ = '\0';
  bool read_only_ = false;
  bool upper_case_ = false;
  int minimum_ = 0;
  int maximum_ = 0;
  std::vector<std::string> items_;
  int item_index_ = -1;
  std::vector<GridColumn> columns_;
  bool show_titles_ = true;
  std::vector<std::vector<std::string>> rows_;
  std::vector<Page> pages_;
  Picture picture_;
  bool has_picture_ = false;
  std::string url_;
};

}  // namespace kl::ui
