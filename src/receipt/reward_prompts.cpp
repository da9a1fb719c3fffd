/*
 * Keeps one process-wide pair of callbacks and forwards each prompt to it, falling back to the log
 * when the matching callback is empty.
 */
#include "receipt/reward_prompts.h"

#include "foundation/plugin_logger.h"

namespace kl {
namespace {

struct THandlers {
  TRewardNoticeHandler Notice;
  TRewardQuestionHandler Question;
};

// Built on the first call, so it is ready however early a handler is installed.
THandlers& Handlers() {
  static THandlers handlers;
  return handlers;
}

// Without a log object the text is dropped.
void LogUnshown(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, logNORMAL);
}

}  // namespace

void SetRewardPromptHandlers(TRewardNoticeHandler Notice, TRewardQuestionHandler Question) {
  // Replaces both handlers together, so passing one empty removes it.
  Handlers() = {std::move(Notice), std::move(Question)};
}

void ShowRewardNotice(const std::string& Msg) {
  if (Handlers().Notice) {
    Handlers().Notice(Msg);
  } else {
    LogUnshown("Notice: " + Msg);
  }
}

bool AskRewardQuestion(const std::string& Msg) {
  if (Handlers().Question) return Handlers().Question(Msg);
  LogUnshown("Question answered No, no window layer to ask it: " + Msg);
  return false;
}

}  // namespace kl
