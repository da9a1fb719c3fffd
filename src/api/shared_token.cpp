#include "api/shared_token.h"

#include <utility>

#include "platform/forever.h"
#include "platform/stop_signal.h"

namespace kl {
namespace {

// How often a wait for another connection's token looks whether its work was told to stop.
constexpr std::chrono::milliseconds kStopLook{100};

}  // namespace

TTokenAccount TokenAccountOf(const TKeltoAPISettings& settings) {
  return {settings.APIBaseURL, settings.ClientID, settings.Username, settings.Password};
}

TSharedTokens& TSharedTokens::Instance() {
  // Never destroyed: the module's unload, which clears it, may come after the statics are gone.
  static TSharedTokens* instance = NewForever<TSharedTokens>();
  return *instance;
}

std::optional<TTokenReply> TSharedTokens::Current(const TTokenAccount& account) const {
  MutexLock lock(mutex_);
  auto found = accounts_.find(account);
  if (found == accounts_.end()) return std::nullopt;
  return found->second.current;
}

TSharedTokens::TTaken TSharedTokens::Take(const TTokenAccount& account, const std::string& refused,
                                          const TRequest& request) {
  MutexLock lock(mutex_);
  TAccountState& state = accounts_[account];
  if (state.current && state.current->AccessToken != refused) return {*state.current, false};
  // Whoever else meets the refused token now would only be refused too.
  state.current.reset();
  if (state.flight) return AwaitFlight(lock, state.flight);
  auto flight = std::make_shared<TFlight>();
  state.flight = flight;
  lock.Unlock();
  return RunFlight(account, flight, request);
}

TSharedTokens::TTaken TSharedTokens::AwaitFlight(MutexLock& lock, std::shared_ptr<TFlight> flight) {
  ++flight->waiting;
  {
    // The abort cannot take the lock (a stop holds the signal's, and this thread holds ours);
    // a wake-up it sends just before the wait begins is caught by the next look.
    StopSignal::Abort abort(CurrentStopSignal(), [this] { landed_.NotifyAll(); });
    const auto done = [&flight]() KL_NO_THREAD_SAFETY_ANALYSIS {
      return flight->done || CurrentWorkStopped();
    };
    while (!landed_.WaitUntil(lock, std::chrono::steady_clock::now() + kStopLook, done)) {
    }
  }
  --flight->waiting;
  if (!flight->done) return {TTokenReply{}, false};
  return {flight->reply, false};
}

TSharedTokens::TTaken TSharedTokens::RunFlight(const TTokenAccount& account,
                                               const std::shared_ptr<TFlight>& flight,
                                               const TRequest& request) {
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
  MutexLock lock(mutex_);
  auto found = accounts_.find(account);
  // After a Clear the request belongs to no account any more.
  if (found != accounts_.end() && found->second.flight == flight) {
    found->second.flight.reset();
    if (reply.Status == aas_Success) found->second.current = reply;
  }
  flight->reply = std::move(reply);
  flight->done = true;
  landed_.NotifyAll();
}

void TSharedTokens::Publish(const TTokenAccount& account, const TTokenReply& reply) {
  if (reply.Status != aas_Success) return;
  MutexLock lock(mutex_);
  accounts_[account].current = reply;
}

int TSharedTokens::Waiting(const TTokenAccount& account) const {
  MutexLock lock(mutex_);
  auto found = accounts_.find(account);
  if (found == accounts_.end() || !found->second.flight) return 0;
  return found->second.flight->waiting;
}

void TSharedTokens::Clear() {
  MutexLock lock(mutex_);
  accounts_.clear();
}

}  // namespace kl
