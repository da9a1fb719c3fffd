/*
 * Answers the windows that open during a host-sim session, through a modal responder installed by
 * the constructor. Answer routes each window by name: message dialogs are recorded and
 * acknowledged, the configuration is closed, and others are recorded as strange and escaped. The
 * responder captures this, so the destructor hands the dialogs back first, and the session must
 * outlive the Cashier.
 */
#include "cashier.h"

#include "dialogs.h"

namespace plugin_faults {
namespace {

using kl::ui::UiAutomation;
using kl::ui::WindowId;
using kl::ui::WindowSnapshot;

constexpr char kMessageDialog[] = "frmKeltoDialog";
constexpr char kConfiguration[] = "frmKeltoLoyaltyPluginConfig";
// If this wording stops matching the dialog, "Yes" is not tried and the reward prompt gets the
// general buttons.
constexpr char kRewardPrompt[] =
    "An Kelto Loyalty Reward is available to be used for the item(s) just placed on the receipt.";

}  // namespace

Cashier::Cashier(hostsim::Session& session) : session_(session), windows_(session.Automation()) {
  session_.Automation()->SetModalResponder(
      [this](UiAutomation& automation, WindowId window) { Answer(automation, window); });
}

Cashier::~Cashier() {
  // Back to host-sim's own dialog book for whatever the session still shows when it closes.
  session_.Dialogs().AnswerOn(*session_.Automation());
}

bool Cashier::Window(const std::string& action, const nlohmann::json& step) {
  std::string why;
  return windows_.Act(action, step, &why);
}

// The exchange leaves an empty list, so each message is handed over once.
std::vector<std::string> Cashier::TakeDialogs() { return std::exchange(dialogs_, {}); }

std::vector<std::string> Cashier::TakeStrangeWindows() { return std::exchange(strange_, {}); }

void Cashier::Answer(UiAutomation& automation, WindowId window) {
  const auto shown = automation.Snapshot(window);
  if (!shown) return;
  if (shown->name == kMessageDialog) return AnswerMessage(automation, *shown);
  if (shown->name == kConfiguration) return CloseConfiguration();
  strange_.push_back(shown->name + ": " + hostsim::WindowTexts(*shown));
  automation.PressKey(window, kl::ui::Key::Escape);
}

// The cashier takes every reward offered and acknowledges everything else.
void Cashier::AnswerMessage(UiAutomation& automation, const WindowSnapshot& dialog) {
  // Recorded before a press, so a dialog the press brings up is listed after this one.
  dialogs_.push_back(hostsim::WindowTexts(dialog));
  if (hostsim::WindowHolds(dialog, kRewardPrompt) &&
      hostsim::PressButton(automation, dialog, "Yes")) {
    return;
  }
  // The first button that can be pressed wins: a dialog with Cancel and Retry gets Cancel.
  for (const char* button : {"OK", "Close", "Cancel", "Ignore", "Retry"}) {
    if (hostsim::PressButton(automation, dialog, button)) return;
  }
  automation.PressKey(dialog.id, kl::ui::Key::Escape);
}

// The administrator opens the store's page and closes the window, changing nothing.
void Cashier::CloseConfiguration() {
  const bool picked = Window(
      "pick",
      {{"window", kConfiguration}, {"control", "linkbarStores"}, {"item", "001 - Main Street"}});
  // A failed pick is only noted, because the window must still be closed.
  if (!picked) strange_.push_back("the configuration does not list store 001");
  if (!Window("click", {{"window", kConfiguration}, {"control", "Close"}})) {
    strange_.push_back("the configuration's Close button could not be pressed");
    for (const WindowSnapshot& w : session_.Automation()->OpenWindows()) {
      if (w.name == kConfiguration) session_.Automation()->PressKey(w.id, kl::ui::Key::Escape);
    }
  }
}

}  // namespace plugin_faults
