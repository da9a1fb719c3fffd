#include "platform/stop_signal.h"

namespace kl {
namespace {

thread_local StopSignal* current_signal = nullptr;

}  // namespace

void StopSignal::Stop() {
  // Run under the lock: an Abort being destroyed meanwhile waits, so what an abort refers to
  // is still there while it runs.
  MutexLock lock(mutex_);
  stopped_.store(true, std::memory_order_release);
  for (auto& [id, abort] : aborts_) abort();
}

StopSignal::Abort::Abort(StopSignal* signal, std::function<void()> abort) : signal_(signal) {
  if (signal_ == nullptr) return;
  {
    MutexLock lock(signal_->mutex_);
    if (!signal_->Stopped()) {
      id_ = signal_->next_id_++;
      signal_->aborts_.emplace(id_, std::move(abort));
      return;
    }
  }
  abort();
}

StopSignal::Abort::~Abort() {
  if (signal_ == nullptr || id_ == 0) return;
  // Taken under the lock: once this returns, Stop() no longer runs the abort.
  MutexLock lock(signal_->mutex_);
  signal_->aborts_.erase(id_);
}

StopSignal* CurrentStopSignal() { return current_signal; }

bool CurrentWorkStopped() { return current_signal != nullptr && current_signal->Stopped(); }

ScopedStopSignal::ScopedStopSignal(StopSignal* signal) : previous_(current_signal) {
  current_signal = signal;
}

ScopedStopSignal::~ScopedStopSignal() { current_signal = previous_; }

}  // namespace kl
