/*
 * Turns window snapshots into JSON and back, so that one program can look at a window of the
 * other. WindowToJson and WindowFromJson handle the window and call the control functions for each
 * entry of its list. Small groups such as bounds, fonts and flags travel as arrays without names,
 * so writer and reader must agree on the order. Enums travel as their integer values.
 */
#include "snapshot_json.h"

namespace hostsim::remote {
namespace {

using kl::ui::ControlSnapshot;
using kl::ui::WindowSnapshot;

// Written as left, top, width, height: a window at 300, 40 that is 700 wide and 110 high becomes
// [300,40,700,110].
Json RectToJson(const kl::ui::Rect& r) { return {r.left, r.top, r.width, r.height}; }
kl::ui::Rect RectFromJson(const Json& j) {
  return {j.at(0).get<int>(), j.at(1).get<int>(), j.at(2).get<int>(), j.at(3).get<int>()};
}

Json ControlToJson(const ControlSnapshot& c) {
  return {
      {"name", c.name},
      {"kind", static_cast<int>(c.kind)},
      {"caption", c.caption},
      {"title", c.title},
      {"hint", c.hint},
      {"bounds", RectToJson(c.bounds)},
      {"flags", {c.visible, c.enabled, c.focused, c.checked, c.pressed, c.is_default, c.is_cancel}},
      {"image_index", c.image_index},
      {"picture", c.picture},
      {"font", {c.font.size, c.font.bold, c.font.underline}},
      {"items", c.items},
      {"item_index", c.item_index},
      {"columns", c.columns},
      {"rows", c.rows}};
}

// Reads with at, so a missing field throws instead of leaving a default in the snapshot.
ControlSnapshot ControlFromJson(const Json& j) {
  ControlSnapshot c;
  c.name = j.at("name");
  c.kind = static_cast<kl::ui::ControlKind>(j.at("kind").get<int>());
  c.caption = j.at("caption");
  c.title = j.at("title");
  c.hint = j.at("hint");
  c.bounds = RectFromJson(j.at("bounds"));
  // Taken by position, in the order ControlToJson writes them; a new flag belongs at the end of
  // both lists.
  const Json& f = j.at("flags");
  c.visible = f.at(0);
  c.enabled = f.at(1);
  c.focused = f.at(2);
  c.checked = f.at(3);
  c.pressed = f.at(4);
  c.is_default = f.at(5);
  c.is_cancel = f.at(6);
  c.image_index = j.at("image_index");
  c.picture = j.at("picture");
  c.font = {j.at("font").at(0).get<int>(), j.at("font").at(1).get<bool>(),
            j.at("font").at(2).get<bool>()};
  c.items = j.at("items").get<std::vector<std::string>>();
  c.item_index = j.at("item_index");
  c.columns = j.at("columns").get<std::vector<std::string>>();
  c.rows = j.at("rows").get<std::vector<std::vector<std::string>>>();
  return c;
}

}  // namespace

Json WindowToJson(const WindowSnapshot& w) {
  // Starts as an array, so a window without controls is written as an empty list and not as null.
  Json controls = Json::array();
  for (const ControlSnapshot& c : w.controls) controls.push_back(ControlToJson(c));
  return {{"id", static_cast<uint64_t>(w.id)},
          {"name", w.name},
          {"caption", w.caption},
          {"style", static_cast<int>(w.style)},
          {"bounds", RectToJson(w.bounds)},
          {"client", {w.client.width, w.client.height}},
          {"flags", {w.modal, w.enabled, w.stay_on_top}},
          {"modal_result", static_cast<int>(w.modal_result)},
          {"controls", std::move(controls)}};
}

WindowSnapshot WindowFromJson(const Json& j) {
  WindowSnapshot w;
  // The id is a number that means something only in the program that owns the window; here it is
  // carried through 64 bits unchanged.
  w.id = static_cast<kl::ui::WindowId>(j.at("id").get<uint64_t>());
  w.name = j.at("name");
  w.caption = j.at("caption");
  w.style = static_cast<kl::ui::WindowStyle>(j.at("style").get<int>());
  w.bounds = RectFromJson(j.at("bounds"));
  w.client = {j.at("client").at(0).get<int>(), j.at("client").at(1).get<int>()};
  w.modal = j.at("flags").at(0);
  w.enabled = j.at("flags").at(1);
  w.stay_on_top = j.at("flags").at(2);
  w.modal_result = static_cast<kl::ui::ModalResult>(j.at("modal_result").get<int>());
  // Keeps the controls in the order they were written.
  for (const Json& c : j.at("controls")) w.controls.push_back(ControlFromJson(c));
  return w;
}

}  // namespace hostsim::remote
