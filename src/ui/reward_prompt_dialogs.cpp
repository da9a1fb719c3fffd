/*
 * Plugs two dialog callbacks into the receipt engine and clears both again.
 */
#include "ui/reward_prompt_dialogs.h"

#include <string>

#include "receipt/reward_prompts.h"
#include "ui/kelto_dialog.h"

namespace kl {

void InstallRewardPromptDialogs() {
  // Any dialog result other than mrYes makes the question return false.
  SetRewardPromptHandlers(
      [](const std::string& Msg) { ShowInformationDialog(Msg, mbOK); },
      [](const std::string& Msg) { return ShowConfirmationDialog(Msg, mbYes) == ui::mrYes; });
}

void RemoveRewardPromptDialogs() { SetRewardPromptHandlers(nullptr, nullptr); }

}  // namespace kl
