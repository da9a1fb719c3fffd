#include "platform/ui/control.h"

#include <algorithm>
#include <utility>

#include "platform/shell.h"
#include "platform/ui/window.h"

namespace kl::ui {

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Panel:
      return "panel";
    case ControlKind::Label:
      return "label";
    case ControlKind::LinkLabel:
      return "link";
    case ControlKind::Button:
      return "button";
    case ControlKind::DropDownButton:
      return "drop-down button";
    case ControlKind::ToolButton:
      return "tool button";
    case ControlKind::CheckBox:
      return "check box";
    case ControlKind::Edit:
      return "edit";
    case ControlKind::Memo:
      return "memo";
    case ControlKind::SpinEdit:
      return "spin edit";
    case ControlKind::ComboBox:
      return "drop-down list";
    case ControlKind::Grid:
      return "grid";
    case ControlKind::PageControl:
      return "page control";
    case ControlKind::Image:
      return "image";
  }
  return "control";
}

Control::Control(Window& window, ControlKind kind, std::string name)
    : window_(window), kind_(kind), name_(std::move(name)) {}

// The container is a plain pointer that this control does not own, so it must stay alive while it
// is set. The chain must not form a loop, because Showing and Usable follow it until they reach
// null.
void Control::SetContainer(Control* container, int page) {
  container_ = container;
  container_page_ = page;
  Changed();
}

bool Control::Showing() const {
  if (!visible_) return false;
  if (container_ == nullptr) return true;
  // With page 2 set and page 0 active the control is hidden. A page of -1 skips this test, so such
  // a control does not depend on the active page.
  if (container_page_ >= 0 && container_->ActivePage() != container_page_) return false;
  return container_->Showing();
}

bool Control::EnabledWithContainers() const {
  for (const Control* c = this; c != nullptr; c = c->container_) {
    if (!c->enabled_) return false;
  }
  return true;
}

bool Control::Usable() const { return window_.Enabled() && EnabledWithContainers() && Showing(); }

void Control::Changed() { window_.NotifyControlChanged(*this); }

void Control::ContainerChanged() {
  for (const auto& other : window_.Controls()) {
    if (other->Container() == this) {
      other->Changed();
      other->ContainerChanged();
    }
  }
}

#define KL_SETTER(Name, field, Type) \
  void Control::Name(Type value) {   \
    field = std::move(value);        \
    Changed();                       \
  }

KL_SETTER(SetBounds, bounds_, Rect)
KL_SETTER(SetCaption, caption_, std::string)
KL_SETTER(SetFont, font_, Font)
KL_SETTER(SetWordWrap, word_wrap_, bool)
KL_SETTER(SetAlignment, alignment_, Alignment)
KL_SETTER(SetHint, hint_, std::string)
KL_SETTER(SetColor, color_, Color)
KL_SETTER(SetModalResult, modal_result_, ModalResult)
KL_SETTER(SetDefault, default_, bool)
KL_SETTER(SetCancel, cancel_, bool)
KL_SETTER(SetTitle, title_, std::string)
KL_SETTER(SetImageIndex, image_index_, int)
KL_SETTER(SetPressed, pressed_, bool)
KL_SETTER(SetAction, action_, std::string)
KL_SETTER(SetChecked, checked_, bool)
KL_SETTER(SetMaxLength, max_length_, int)
KL_SETTER(SetPasswordChar, password_char_, char)
KL_SETTER(SetReadOnly, read_only_, bool)
KL_SETTER(SetUpperCase, upper_case_, bool)
KL_SETTER(SetColumns, columns_, std::vector<GridColumn>)
KL_SETTER(SetShowTitles, show_titles_, bool)
KL_SETTER(SetUrl, url_, std::string)

#undef KL_SETTER

void Control::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
  ContainerChanged();
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed();
  ContainerChanged();
}

void Control::SetTextColor(Color color) {
  text_color_ = color;
  has_text_color_ = true;
  Changed();
}

void Control::SetRange(int minimum, int maximum) {
  // Both limits are stored before the single notification, so the window does not see a
  // half-updated range.
  minimum_ = minimum;
  maximum_ = maximum;
  Changed();
}

void Control::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // An index that still fits is kept, even if another item now stands there. With three new items,
  // index 2 stays and index 3 becomes -1, meaning nothing is picked.
  if (item_index_ >= static_cast<int>(items_.size())) item_index_ = -1;
  Changed();
}

void Control::SetItemIndex(int index) {
  item_index_ = index;
  Changed();
  // Controls on pages appear and disappear with the active page.
  if (kind_ == ControlKind::PageControl) ContainerChanged();
}

void Control::SetRows(std::vector<std::vector<std::string>> rows) {
  rows_ = std::move(rows);
  // Like a data-bound grid, the cursor sits on the first row when the old one is gone.
  if (rows_.empty()) {
    item_index_ = -1;
  } else if (item_index_ < 0 || item_index_ >= static_cast<int>(rows_.size())) {
    // This also covers the first filling, when the index is still -1.
    item_index_ = 0;
  }
  Changed();
}

void Control::SetPages(std::vector<Page> pages) {
  pages_ = std::move(pages);
  if (item_index_ < 0 && !pages_.empty()) item_index_ = 0;
  Changed();
}

void Control::SetTabVisible(int page, bool visible) {
  if (page < 0 || page >= static_cast<int>(pages_.size())) return;
  // Hiding a tab does not change the active page, and Showing looks only at the page index, so
  // controls on that page keep showing.
  pages_[page].tab_visible = visible;
  Changed();
}

void Control::SetPicture(Picture picture) {
  picture_ = std::move(picture);
  // From here on the control's own picture takes precedence over the image index.
  has_picture_ = true;
  Changed();
}

// The pointer refers into this control or into the window's image list, so it must not be kept
// across a change of either.
const Picture* Control::ShownPicture() const {
  if (has_picture_) return &picture_;
  const ImageList* images = window_.Images();
  if (images == nullptr || image_index_ < 0 || image_index_ >= static_cast<int>(images->size())) {
    return nullptr;
  }
  return &(*images)[image_index_];
}

bool Control::DoClick() {
  if (!Usable()) return false;
  switch (kind_) {
    case ControlKind::CheckBox:
      // DoTick raises OnClick itself, so returning here avoids a second call.
      return DoTick(!checked_);
    case ControlKind::Button:
    case ControlKind::DropDownButton:
    case ControlKind::ToolButton:
    case ControlKind::LinkLabel:
    case ControlKind::Image:
    case ControlKind::Label:
    case ControlKind::Panel:
      break;
    default:
      return false;
  }
  // A link opens its address in the user's browser, as the shell opens web addresses.
  if (kind_ == ControlKind::LinkLabel && !url_.empty()) ShellOpen(url_);
  if (OnClick) OnClick(*this);
  // The result is read after the handler has run, so OnClick can still set it to mrNone and keep
  // the window open.
  if (modal_result_ != mrNone && window_.IsModal()) window_.SetModalResult(modal_result_);
  return true;
}

bool Control::DoType(const std::string& text) {
  const bool editable =
      kind_ == ControlKind::Edit || kind_ == ControlKind::Memo || kind_ == ControlKind::SpinEdit;
  if (!editable || read_only_ || !Usable()) return false;
  std::string value = text;
  if (upper_case_) {
    for (char& c : value) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (max_length_ > 0 && static_cast<int>(value.size()) > max_length_) value.resize(max_length_);
  if (value == caption_) return true;
  SetCaption(std::move(value));
  if (OnChange) OnChange(*this);
  return true;
}

bool Control::DoPick(int index) {
  size_t count = 0;
  switch (kind_) {
    case ControlKind::ComboBox:
      count = items_.size();
      break;
    case ControlKind::Grid:
      count = rows_.size();
      break;
    case ControlKind::PageControl:
      count = pages_.size();
      // The index is checked against the bounds here as well, because pages_ is read before the
      // general check below.
      if (index >= 0 && index < static_cast<int>(count) && !pages_[index].tab_visible) {
        return false;
      }
      break;
    default:
      return false;
  }
  if (!Usable() || index < 0 || index >= static_cast<int>(count)) return false;
  if (index == item_index_) return true;
  SetItemIndex(index);
  if (OnChange) OnChange(*this);
  return true;
}

// Sets the given state rather than toggling it, so repeating a call succeeds without raising
// OnClick again.
bool Control::DoTick(bool checked) {
  if (kind_ != ControlKind::CheckBox || !Usable()) return false;
  if (checked == checked_) return true;
  SetChecked(checked);
  if (OnClick) OnClick(*this);
  return true;
}

}  // namespace kl::ui
