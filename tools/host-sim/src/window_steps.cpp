/*
 * Carries out scenario steps on the module's windows and checks what those windows show. Act
 * resolves a step in stages, first the window, then the control, then the operation, and stops at
 * the first that fails with the reason in why. Expect uses the same lookups but gathers its
 * findings as a list of checks. Both look at a snapshot taken at the start of the step, while
 * actions go back through the automation by window id and control name. Required step members are
 * read with at(), so a step lacking one throws instead of returning false.
 */
#include "window_steps.h"

#include <algorithm>
#include <set>

#include "dialogs.h"

namespace hostsim {
namespace {

using kl::ui::ControlSnapshot;
using kl::ui::WindowSnapshot;
using nlohmann::json;

// Drops the "&" that marks an access key and lowers ASCII letters, so "&Save" and "save" compare
// equal.
std::string Plain(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c != '&') out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

std::optional<kl::ui::Key> KeyNamed(const std::string& name) {
  const std::string k = Plain(name);
  if (k == "enter" || k == "return") return kl::ui::Key::Enter;
  if (k == "escape" || k == "esc") return kl::ui::Key::Escape;
  if (k == "tab") return kl::ui::Key::Tab;
  return std::nullopt;
}

// The index of an entry, grid row (any cell) or tab with this text.
int IndexOf(const ControlSnapshot& c, const std::string& text) {
  // Entries are compared with case and "&" ignored, grid cells exactly. Entries are searched
  // before rows, and the first match wins when texts repeat. For a row the result is the row's
  // index, whichever column matched; -1 means nothing matched.
  for (size_t i = 0; i < c.items.size(); ++i) {
    if (Plain(c.items[i]) == Plain(text)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < c.rows.size(); ++i) {
    for (const auto& cell : c.rows[i]) {
      if (cell == text) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

// These names must agree with the branches in Act. A name added only here would be treated there
// as a control action and end as "cannot be worked".
bool WindowSteps::IsAction(const std::string& action) {
  static const std::set<std::string> actions = {"click", "type",       "pick",          "tick",
                                                "keys",  "fire_timer", "deliver_posted"};
  return actions.count(action) != 0;
}

// Uses the automation without a null test, so callers check that first. The name must match
// exactly, the caption only after Plain. The reverse walk relies on OpenWindows listing the newest
// window last.
std::optional<WindowSnapshot> WindowSteps::FindWindow(const std::string& window) {
  const auto open = automation_->OpenWindows();
  // The newest window of that name or caption is the one the cashier sees on top.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (it->name == window || Plain(it->caption) == Plain(window)) return *it;
  }
  return std::nullopt;
}

// The control's own name is tried first, then its caption or title. Among those a visible control
// wins; a hidden one is the fallback, which lets Expect check that a control is not visible. The
// result points into the given snapshot and must not outlive it.
const ControlSnapshot* WindowSteps::FindControl(const WindowSnapshot& window,
                                                const std::string& control) const {
  if (const ControlSnapshot* c = window.Find(control)) return c;
  const ControlSnapshot* hidden = nullptr;
  for (const auto& c : window.controls) {
    if (Plain(c.caption) != Plain(control) && Plain(c.title) != Plain(control)) continue;
    if (c.visible) return &c;
    if (hidden == nullptr) hidden = &c;
  }
  return hidden;
}

bool WindowSteps::Act(const std::string& action, const json& s, std::string* why) {
  if (automation_ == nullptr) {
    *why = "the module exports no UI automation";
    return false;
  }
  // Handled before the window lookup because this step names no window.
  if (action == "deliver_posted") {
    automation_->ProcessPosted();
    return true;
  }
  const std::string name = s.at("window").get<std::string>();
  const auto window = FindWindow(name);
  if (!window) {
    *why = "no window \"" + name + "\" is showing";
    return false;
  }
  if (action == "keys") {
    // Takes one key or a list of them. Reading through at() first makes a missing "keys" throw;
    // the plain index on a const object is valid only for a member that exists.
    const json keys = s.at("keys").is_array() ? s["keys"] : json::array({s["keys"]});
    for (const json& k : keys) {
      // Keys are looked up and pressed one by one, so an unknown third key is reported after the
      // first two have already been pressed.
      const auto key = KeyNamed(k.get<std::string>());
      if (!key) {
        *why = "unknown key " + k.dump() + " (Enter, Escape, Tab)";
        return false;
      }
      if (!automation_->PressKey(window->id, *key)) {
        *why = "window \"" + name + "\" did nothing with " + k.dump();
        return false;
      }
    }
    return true;
  }
  if (action == "fire_timer") {
    const std::string timer = s.at("timer").get<std::string>();
    if (automation_->FireTimer(window->id, timer)) return true;
    *why = "window \"" + name + "\" has no running timer \"" + timer + "\"";
    return false;
  }
  const std::string wanted = s.at("control").get<std::string>();
  const ControlSnapshot* control = FindControl(*window, wanted);
  if (control == nullptr) {
    *why = "window \"" + name + "\" has no control \"" + wanted + "\"";
    return false;
  }
  bool done = false;
  if (action == "click") {
    // The control may have been found by its caption, but the automation is given its name.
    done = automation_->Click(window->id, control->name);
  } else if (action == "type") {
    done = automation_->Type(window->id, control->name, s.at("text").get<std::string>());
  } else if (action == "tick") {
    done = automation_->Tick(window->id, control->name, s.value("checked", true));
  } else if (action == "pick") {
    // "index" takes precedence over "item". A negative index, including the -1 for an item not
    // found, fails without calling Pick.
    const int index = s.contains("index") ? s["index"].get<int>()
                                          : IndexOf(*control, s.at("item").get<std::string>());
    done = index >= 0 && automation_->Pick(window->id, control->name, index);
  }
  if (!done) {
    *why = "control \"" + wanted + "\" of window \"" + name + "\" cannot be worked (" + action +
           "): it is hidden, disabled or has no such entry";
  }
  return done;
}

std::vector<ServiceCheck> WindowSteps::Expect(const json& s) {
  std::vector<ServiceCheck> checks;
  const std::string name = s.at("window").get<std::string>();
  // Without UI automation no window counts as open, so a step expecting a closed window passes and
  // one expecting an open window fails.
  const auto window = automation_ != nullptr ? FindWindow(name) : std::nullopt;
  const bool want_open = s.value("open", true);
  // Contents are checked only for a window that is open and wanted open. Otherwise this one check
  // is the whole answer: a window that is showing with "open": false fails, and an absent one
  // passes.
  if (!window || !want_open) {
    checks.push_back({static_cast<bool>(window) == want_open,
                      "window \"" + name + "\" is " + (want_open ? "showing" : "not showing")});
    return checks;
  }
  const std::string where = "window \"" + name + "\" ";
  if (s.contains("texts")) {
    for (const json& t : s["texts"]) {
      const std::string text = t.get<std::string>();
      checks.push_back(
          {WindowHolds(*window, text),
           where + "shows \"" + text + "\"" + " (it shows: " + WindowTexts(*window) + ")"});
    }
  }
  if (!s.contains("control")) return checks;
  const std::string wanted = s["control"].get<std::string>();
  const ControlSnapshot* c = FindControl(*window, wanted);
  // A missing control becomes a failed check and ends the step, since nothing further can be
  // compared.
  if (c == nullptr) {
    checks.push_back({false, where + "has a control \"" + wanted + "\""});
    return checks;
  }
  const std::string at = where + "control \"" + wanted + "\" ";
  if (s.contains("caption")) {
    const std::string caption = s["caption"].get<std::string>();
    checks.push_back(
        {c->caption == caption, at + "caption \"" + caption + "\" (it is \"" + c->caption + "\")"});
  }
  if (s.contains("state")) {
    // Actual and expected are compared as JSON values, so "checked": 1 does not equal true. An
    // unknown key throws instead of failing a check, because the mistake is in the scenario and
    // not in the window.
    for (const auto& [key, value] : s["state"].items()) {
      json actual;
      if (key == "enabled")
        actual = c->enabled;
      else if (key == "visible")
        actual = c->visible;
      else if (key == "checked")
        actual = c->checked;
      else if (key == "focused")
        actual = c->focused;
      else if (key == "pressed")
        actual = c->pressed;
      else if (key == "item_index")
        actual = c->item_index;
      else
        throw std::invalid_argument("expect_window: unknown control state \"" + key + "\"");
      checks.push_back(
          {actual == value, at + key + " " + value.dump() + " (it is " + actual.dump() + ")"});
    }
  }
  // The whole list must match in content and order; a subset is a failed check. The same holds for
  // rows, each a list of its cells.
  if (s.contains("items")) {
    const json actual = c->items;
    checks.push_back({actual == s["items"],
                      at + "items " + s["items"].dump() + " (it has " + actual.dump() + ")"});
  }
  if (s.contains("rows")) {
    const json actual = c->rows;
    checks.push_back(
        {actual == s["rows"], at + "rows " + s["rows"].dump() + " (it has " + actual.dump() + ")"});
  }
  return checks;
}

}  // namespace hostsim
