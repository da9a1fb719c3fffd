/*
 * Reads a window and its controls into flat snapshot structures. The window version fills its own
 * fields, then calls the control version for each control in the window's order, hidden ones
 * included.
 */
#include "platform/ui/model_snapshot.h"

namespace kl::ui {

ControlSnapshot SnapshotOf(const Control& c) {
  ControlSnapshot s;
  s.name = c.Name();
  s.kind = c.Kind();
  s.caption = c.Caption();
  // A masked caption becomes the mask character repeated, so "abcd" with '*' is reported as
  // "****".
  if (c.PasswordChar() != '\0') s.caption.assign(c.Caption().size(), c.PasswordChar());
  s.title = c.Title();
  s.hint = c.Hint();
  s.bounds = c.Bounds();
  // Visibility takes the containers into account, while enabled below is only the control's own
  // flag.
  s.visible = c.Showing();
  s.enabled = c.Enabled();
  s.focused = c.OwnerWindow().Focused() == &c;
  s.checked = c.Checked();
  s.pressed = c.Pressed();
  s.is_default = c.IsDefault();
  s.is_cancel = c.IsCancel();
  s.image_index = c.ImageIndex();
  if (const Picture* picture = c.ShownPicture()) s.picture = picture->name;
  s.font = c.GetFont();
  s.item_index = c.ItemIndex();
  switch (c.Kind()) {
    case ControlKind::ComboBox:
      s.items = c.Items();
      break;
    case ControlKind::PageControl:
      for (const Page& page : c.Pages()) {
        // Hidden tabs are left out, so item_index need not match a position here: with the middle
        // of three pages hidden and the last active, the index is 2 but there are two items.
        if (page.tab_visible) s.items.push_back(page.caption);
      }
      break;
    case ControlKind::Grid:
      for (const GridColumn& column : c.Columns()) s.columns.push_back(column.title);
      s.rows = c.Rows();
      break;
    default:
      break;
  }
  return s;
}

WindowSnapshot SnapshotOf(Window& window) {
  WindowSnapshot s;
  s.id = window.Handle();
  s.name = window.Name();
  s.caption = window.Caption();
  s.style = window.Style();
  s.bounds = window.Bounds();
  s.client = window.ClientSize();
  s.modal = window.IsModal();
  // Outside a modal run the result is reported as mrNone.
  s.modal_result = window.IsModal() ? window.GetModalResult() : mrNone;
  s.enabled = window.Enabled();
  s.stay_on_top = window.StayOnTop();
  for (const auto& c : window.Controls()) s.controls.push_back(SnapshotOf(*c));
  return s;
}

}  // namespace kl::ui
