// How the owner of background work tells a task to give up what it waits for. A task's
// blocking call (a request to the service) registers an abort for as long as it waits; Stop()
// runs the aborts at once, so a stop never waits for a reply time-out.
#pragma once

#include <atomic>
#include <functional>
#include <map>

#include "platform/mutex.h"

namespace kl {

class StopSignal {
 public:
  bool Stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Marks the signal and runs every abort registered now; later registrations abort at once.
  void Stop();

  // Registers `abort` for the life of this object. Runs it at once when the signal is stopped
  // already. `abort` runs on the stopping thread, concurrently with the registering thread,
  // and must be quick: it holds the signal's lock.
  class Abort {
   public:
    Abort(StopSignal* signal, std::function<void()> abort);
    ~Abort();
    Abort(const Abort&) = delete;
    Abort& operator=(const Abort&) = delete;

   private:
    StopSignal* signal_;
    int id_ = 0;
  };

 private:
  std::atomic<bool> stopped_{false};
  Mutex mutex_;
  std::map<int, std::function<void()>> aborts_ KL_GUARDED_BY(mutex_);
  int next_id_ KL_GUARDED_BY(mutex_) = 1;
};

// The signal of the background work running on this thread; null on the host's thread.
StopSignal* CurrentStopSignal();
// True when the background work of this thread has been told to stop.
bool CurrentWorkStopped();

// Makes `signal` this thread's signal for its lifetime (the worker threads set their own).
class ScopedStopSignal {
 public:
  explicit ScopedStopSignal(StopSignal* signal);
  ~ScopedStopSignal();
  ScopedStopSignal(const ScopedStopSignal&) = delete;
  ScopedStopSignal& operator=(const ScopedStopSignal&) = delete;

 private:
  StopSignal* previous_;
};

}  // namespace kl
