// The one way the module runs work away from the host's thread: a sequence of tasks on one
// thread of its own, started when the first task is posted. Tasks run one at a time in the
// order they fall due. A stop cancels what is queued, tells the running task to give up what it
// waits for (see stop_signal.h) and waits for it within a deadline; the sequence can be used
// again afterwards. An exception leaving a task is reported (SetBackgroundFailureHandler) and
// ends neither the thread nor the process.
//
// While its thread lives, a sequence holds a reference on the module's own image, so a module
// unloaded without being asked first (no DllCanUnloadNow) stays mapped until the threads are
// gone instead of running them in freed memory.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace kl {

class BackgroundSequence {
 public:
  using Task = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // `name` appears in failure reports.
  explicit BackgroundSequence(std::string name);
  // Stops as StopAllBackgroundWork would, within the shutdown bound.
  ~BackgroundSequence();
  BackgroundSequence(const BackgroundSequence&) = delete;
  BackgroundSequence& operator=(const BackgroundSequence&) = delete;

  void Post(Task task) { PostDelayed(std::move(task), std::chrono::milliseconds(0)); }
  void PostDelayed(Task task, std::chrono::milliseconds delay);
  // At most one task of a key waits: posting it again brings the waiting one forward to the
  // earlier of the two times (and keeps the newer task), never later.
  void PostKeyed(const std::string& key, Task task, std::chrono::milliseconds delay);
  // Every delayed task falls due now.
  void Wake();

  // Cancels what is queued, stops the running task's waits and waits for the thread until
  // `deadline`. True when the thread has ended (or there was none); else it is left to end on
  // its own and never touches this object again.
  bool Stop(Clock::time_point deadline);
  // A task is queued or running.
  bool Busy() const;
  // Until nothing is queued or running (delayed tasks count as queued).
  void WaitUntilIdle();

  const std::string& name() const { return name_; }

  struct Core;

 private:
  friend bool StopAllBackgroundWork(std::chrono::milliseconds bound);
  std::shared_ptr<Core> CurrentCore() const;
  // Takes the running core away for stopping and puts a fresh one in its place.
  std::shared_ptr<Core> DetachCore();

  const std::string name_;
  mutable Mutex mutex_;
  std::shared_ptr<Core> core_ KL_GUARDED_BY(mutex_);
};

// The module's one shutdown of background work: every sequence stops as Stop() says, all
// within one `bound`. True when no background thread runs any more.
bool StopAllBackgroundWork(std::chrono::milliseconds bound);
// Background threads alive now, counting those a stop left to end on their own.
int BackgroundThreadCount();

// Where exceptions leaving a task are reported: the sequence's name and what was raised. The
// module logs them; without a handler they go to standard error.
using BackgroundFailureHandler = std::function<void(const std::string&, const std::string&)>;
void SetBackgroundFailureHandler(BackgroundFailureHandler handler);

// Windows runs a module's unload inside the loader, where waiting for a thread deadlocks. The
// module says so while its unload runs; stops then signal and cancel but never wait.
void SetInsideLoaderLock(bool inside);
// The module's own end is running (its statics are being destroyed: the host let go of it, or
// the process ends). A stop then keeps the threads' reference on the module's image: dropping
// the last one from the module's own code would unmap the code that is running.
void SetModuleEnding(bool ending);

}  // namespace kl
