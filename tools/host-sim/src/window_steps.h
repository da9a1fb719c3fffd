// Scenario steps that work the module's windows as a cashier does, through the UI automation:
// windows and controls are named by their name or their caption.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "service_expectations.h"

namespace hostsim {

class WindowSteps {
 public:
  explicit WindowSteps(kl::ui::UiAutomation* automation) : automation_(automation) {}

  static bool IsAction(const std::string& action);
  // click, type, pick, tick, keys, fire_timer, deliver_posted. False, with the reason in why,
  // when the window, the control or the action is not there to be worked.
  bool Act(const std::string& action, const nlohmann::json& step, std::string* why);
  // expect_window: "window" and any of "open" (false: no such window is showing), "texts"
  // (the window shows each), "control" with "caption", "state" (enabled, visible, checked,
  // focused, pressed, item_index), "items" or "rows".
  std::vector<ServiceCheck> Expect(const nlohmann::json& step);

 private:
  std::optional<kl::ui::WindowSnapshot> FindWindow(const std::string& window);
  const kl::ui::ControlSnapshot* FindControl(const kl::ui::WindowSnapshot& window,
                                             const std::string& control) const;

  kl::ui::UiAutomation* automation_;
};

}  // namespace hostsim
