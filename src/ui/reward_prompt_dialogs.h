// The module's dialog as the receipt engine's reward notice and reward question.
#pragma once

namespace kl {

// Installed when the module loads; removed when it unloads.
void InstallRewardPromptDialogs();
void RemoveRewardPromptDialogs();

}  // namespace kl
