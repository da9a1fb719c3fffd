#include "api/shared_token.h"

#include <utility>

namespace kl {

TTokenAccount TokenAccountOf(const TKeltoAPISettings& settings) {
  return {settings.APIBaseURL, settings.ClientID, settings.Username, settings.Password};
}

TSharedTokens& TSharedTokens::Instance() {
  // Never destroyed: the module's unload, which clears it, may come after the statics are gone.
  static TSharedTokens* instance = new TSharedTokens;
  return *instance;
}

std::optional<TTokenReply> TSharedTokens::Current(const TTokenAccount& account) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accounts_.find(account);
  if (found == accounts_.end()) return std::nullopt;
  return found->second.current;
}

TSharedTokens::TTaken TSharedTokens::Take(const TTokenAccount& account, const std::string& refused,
                                          const TRequest& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  TAccountState& state = accounts_[account];
  if (state.current && state.current->AccessToken != refused) return {*state.current, false};
  // Whoever else meets the refused token now would only be refused too.
  state.current.reset();
  if (state.flight) return AwaitFlight(lock, state.flight);
  return RunFlight(lock, account, request);
}

TSharedTokens::TTaken TSharedTokens::AwaitFlight(std::unique_lock<std::mutex>& lock,
                                                 std::shared_ptr<TFlight> flight) {
  ++flight->waiting;
  landed_.wait(lock, [&flight] { return flight->done; });
  --flight->waiting;
  return {flight->reply, false};
}

TSharedTokens::TTaken TSharedTokens::RunFlight(std::unique_lock<std::mutex>& lock,
                                               const TTokenAccount& account,
                                               const TRequest& request) {
  auto flight = std::make_shared<TFlight>();
  accounts_[account].flight = flight;
  lock.unlock();
  TTokenReply reply;
  try {
    reply = request();
  } catch (...) {
    // Those waiting must not wait for ever; they see a failure they cannot explain.
    Land(account, flight, TTokenReply{});
    throw;
  }
  Land(account, flight, reply);
  return {std::move(reply), true};
}

void TSharedTokens::Land(const TTokenAccount& account, const std::shared_ptr<TFlight>& flight,
                         TTokenReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accounts_.find(account);
  // After a Clear the request belongs to no account any more.
  if (found != accounts_.end() && found->second.flight == flight) {
    found->second.flight.reset();
    if (reply.Status == aas_Success) found->second.current = reply;
  }
  flight->reply = std::move(reply);
  flight->done = true;
  landed_.notify_all();
}

void TSharedTokens::Publish(const TTokenAccount& account, const TTokenReply& reply) {
  if (reply.Status != aas_Success) return;
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[account].current = reply;
}

int TSharedTokens::Waiting(const TTokenAccount& account) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = accounts_.find(account);
  if (found == accounts_.end() || !found->second.flight) return 0;
  return found->second.flight->waiting;
}

void TSharedTokens::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_.clear();
}

}  // namespace kl
