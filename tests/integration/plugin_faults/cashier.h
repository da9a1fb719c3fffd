// The cashier of the plug-in fault matrix: one host-sim session (the module loaded once) whose
// dialogs are all answered the way a cashier answers them and written down, so that a cell can
// tell afterwards what the module told the cashier.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session.h"
#include "window_steps.h"

namespace plugin_faults {

class Cashier {
 public:
  explicit Cashier(hostsim::Session& session);
  ~Cashier();
  Cashier(const Cashier&) = delete;
  Cashier& operator=(const Cashier&) = delete;

  hostsim::Session& Host() { return session_; }
  // The receipt being worked; a recall gives it a new name.
  const std::string& Receipt() const { return receipt_; }
  void SetReceipt(std::string name) { receipt_ = std::move(name); }

  // A window step of the module's own windows (click, pick), as a scenario names it.
  bool Window(const std::string& action, const nlohmann::json& step);

  // The texts of every message dialog shown since the last call, in order.
  std::vector<std::string> TakeDialogs();
  // Windows other than the message dialog and the configuration that showed up (never expected).
  std::vector<std::string> TakeStrangeWindows();

 private:
  void Answer(kl::ui::UiAutomation& automation, kl::ui::WindowId window);
  void AnswerMessage(kl::ui::UiAutomation& automation, const kl::ui::WindowSnapshot& dialog);
  void CloseConfiguration();

  hostsim::Session& session_;
  hostsim::WindowSteps windows_;
  std::string receipt_;
  std::vector<std::string> dialogs_;
  std::vector<std::string> strange_;
};

// One cashier action of a path.
struct Step {
  std::string what;
  std::function<bool(Cashier&)> run;
};

}  // namespace plugin_faults
