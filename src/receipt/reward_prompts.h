// The cashier's side of the reward decisions: a notice when a reward cannot be used and a Yes/No
// question whether to use one. The windows sit above the receipt engine, so the window layer
// installs the handlers that show these through the module's dialog when the module loads.
#pragma once

#include <functional>
#include <string>

namespace kl {

// Shows an information notice that only the cashier closes.
using TRewardNoticeHandler = std::function<void(const std::string& Msg)>;
// Asks a Yes/No question with Yes as the default; true only when the cashier answered Yes.
using TRewardQuestionHandler = std::function<bool(const std::string& Msg)>;

// Empty handlers remove them again.
void SetRewardPromptHandlers(TRewardNoticeHandler Notice, TRewardQuestionHandler Question);

// Without a window layer the notice goes to the log and the question is answered No.
void ShowRewardNotice(const std::string& Msg);
bool AskRewardQuestion(const std::string& Msg);

}  // namespace kl
