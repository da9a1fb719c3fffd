/*
 * Runs each sequence's tasks on a thread of its own and stops those threads within a deadline. A
 * sequence's working state sits in a Core owned jointly by the sequence and its thread, so the
 * thread can finish after the sequence is gone. Posting puts a task into the core's time-ordered
 * queue and starts the thread if there is none; Run takes tasks out as they fall due. A stop swaps
 * in a fresh core, marks the old one as stopping, signals its running task, then joins or detaches
 * the thread. Where the registry lock and a sequence's lock are both held, the registry's is taken
 * first.
 */
#include "platform/background_sequence.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/forever.h"
#include "platform/module_reference.h"
#include "platform/stop_signal.h"

namespace kl {
namespace {

// Bounds the destructor's wait only; StopAllBackgroundWork gets its bound from the caller.
constexpr std::chrono::milliseconds kShutdownBound{1000};

std::atomic<int> live_threads{0};
std::atomic<bool> inside_loader_lock{false};
std::atomic<bool> module_ending{false};

// Never destroyed: sequences that are statics of other files may stop after this file's
// statics are gone.
Mutex& RegistryMutex() {
  static auto* mutex = NewForever<Mutex>();
  return *mutex;
}

std::set<BackgroundSequence*>& Registry() KL_REQUIRES(RegistryMutex()) {
  static auto* sequences = NewForever<std::set<BackgroundSequence*>>();
  return *sequences;
}

Mutex& HandlerMutex() {
  static auto* mutex = NewForever<Mutex>();
  return *mutex;
}

BackgroundFailureHandler& Handler() KL_REQUIRES(HandlerMutex()) {
  static auto* handler = NewForever<BackgroundFailureHandler>();
  return *handler;
}

// A thread left to end on its own may still run this module's code: the module's image stays
// mapped for the rest of the process.
void KeepForEver(std::unique_ptr<ModuleReference> pin) { KeptForever(pin.release()); }

void ReportFailure(const std::string& sequence, const std::string& what) {
  BackgroundFailureHandler handler;
  {
    // The handler is copied under the lock and called without it, so a slow handler holds up
    // nobody and one that replaces the handler does not deadlock.
    MutexLock lock(HandlerMutex());
    handler = Handler();
  }
  if (handler) {
    try {
      handler(sequence, what);
      return;
    } catch (...) {
      // The report itself failed: fall through to standard error.
    }
  }
  std::fprintf(stderr, "background work %s: %s\n", sequence.c_str(), what.c_str());
}

}  // namespace

struct BackgroundSequence::Core : std::enable_shared_from_this<Core> {
  struct Item {
    std::string key;
    Task task;
  };
  using Queue = std::multimap<Clock::time_point, Item>;

  // A multimap keeps entries with equal times in the order they were inserted, so tasks due at the
  // same moment run in the order they were posted.
  explicit Core(std::string sequence_name) : name(std::move(sequence_name)) {}

  void Run();
  void RunOne(Task& task);
  void Enqueue(const std::string& key, Task task, Clock::time_point due) KL_REQUIRES(mutex);
  void StartThreadIfNeeded() KL_REQUIRES(mutex);
  // Marks the core stopping: the queue is dropped and the running task told to stop.
  void BeginStop();
  // Waits for the thread until `deadline`; true when it ended.
  bool FinishStop(Clock::time_point deadline);

  const std::string name;
  StopSignal signal;
  Mutex mutex;
  // One condition serves all waiters: the thread waiting for work, a stop waiting for the thread's
  // end and callers waiting for idleness. Hence the changes are announced with NotifyAll.
  CondVar changed;
  Queue queue KL_GUARDED_BY(mutex);
  bool stopping KL_GUARDED_BY(mutex) = false;
  bool running KL_GUARDED_BY(mutex) = false;
  bool thread_ended KL_GUARDED_BY(mutex) = false;
  std::thread thread KL_GUARDED_BY(mutex);
  std::unique_ptr<ModuleReference> pin KL_GUARDED_BY(mutex);
  std::thread::id thread_id KL_GUARDED_BY(mutex);
};

void BackgroundSequence::Core::Enqueue(const std::string& key, Task task, Clock::time_point due) {
  if (!key.empty()) {
    const auto same = std::find_if(queue.begin(), queue.end(),
                                   [&](const auto& entry) { return entry.second.key == key; });
    if (same != queue.end()) {
      // With a task waiting for 500 ms from now, a new post for 2000 ms runs at 500 and one for
      // 100 ms runs at 100, each with the new task. A task already running has left the queue, so
      // posting its key again queues another run.
      due = std::min(due, same->first);
      queue.erase(same);
    }
  }
  queue.emplace(due, Item{key, std::move(task)});
  StartThreadIfNeeded();
  changed.NotifyAll();
}

void BackgroundSequence::Core::StartThreadIfNeeded() {
  // A finished thread stays joinable until a stop takes it, so a core starts at most one thread. A
  // stopping core gets none.
  if (thread.joinable() || stopping) return;
  pin = std::make_unique<ModuleReference>();
  ++live_threads;
  // The thread keeps its core: a stop that gives up waiting leaves it nothing dangling.
  thread = std::thread([core = shared_from_this()] { core->Run(); });
}

void BackgroundSequence::Core::Run() {
  ScopedStopSignal current(&signal);
  MutexLock lock(mutex);
  thread_id = std::this_thread::get_id();
  while (!stopping) {
    if (queue.empty()) {
      changed.Wait(lock, [this]() KL_REQUIRES(mutex) { return stopping || !queue.empty(); });
      continue;
    }
    // Copied, because the queue's first entry may be replaced while the wait has the mutex
    // released.
    const Clock::time_point due = queue.begin()->first;
    if (due > Clock::now()) {
      // Woken early by a post, a Wake or a stop: look at the queue again.
      changed.WaitUntil(lock, due, [this, due]() KL_REQUIRES(mutex) {
        return stopping || queue.empty() || queue.begin()->first < due;
      });
      continue;
    }
    Task task = std::move(queue.begin()->second.task);
    queue.erase(queue.begin());
    // Set under the same lock that removed the entry, so Busy and WaitUntilIdle cannot find the
    // task neither queued nor running.
    running = true;
    lock.Unlock();
    RunOne(task);
    // Done before the lock is taken again, so that destroying captured objects may post to this
    // sequence without deadlock, and before the sequence counts as idle.
    task = nullptr;  // what the task holds goes before the next one runs
    lock.Lock();
    running = false;
    changed.NotifyAll();
  }
  thread_ended = true;
  --live_threads;
  changed.NotifyAll();
}

void BackgroundSequence::Core::RunOne(Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    ReportFailure(name, e.what());
  } catch (...) {
    ReportFailure(name, "an unknown exception");
  }
}

void BackgroundSequence::Core::BeginStop() {
  {
    MutexLock lock(mutex);
    // Marked before the signal is given: a task whose wait is cut short returns to a loop that
    // already sees the stop and takes nothing more.
    stopping = true;
    queue.clear();
    changed.NotifyAll();
  }
  signal.Stop();
}

bool BackgroundSequence::Core::FinishStop(Clock::time_point deadline) {
  std::thread ended;
  std::unique_ptr<ModuleReference> pin_of_thread;
  {
    MutexLock lock(mutex);
    // Nothing was ever posted to this core, so there is no thread to wait for.
    if (!thread.joinable()) return true;
    // Joining here would make the thread wait for itself.
    if (thread_id == std::this_thread::get_id()) {
      // A task stopping its own sequence: the thread ends when the task returns.
      thread.detach();
      KeepForEver(std::move(pin));  // the thread runs this module's code a little longer
      return false;
    }
    const bool may_wait = !inside_loader_lock.load();
    if (may_wait)
      changed.WaitUntil(lock, deadline, [this]() KL_REQUIRES(mutex) { return thread_ended; });
    if (!thread_ended) {
      thread.detach();
      KeepForEver(std::move(pin));
      return false;
    }
    // Thread and module reference move out so that the join happens without the mutex and the
    // reference is dropped only after the thread has ended.
    ended = std::move(thread);
    pin_of_thread = std::move(pin);
  }
  ended.join();
  if (module_ending.load()) KeepForEver(std::move(pin_of_thread));  // see SetModuleEnding
  return true;
}

BackgroundSequence::BackgroundSequence(std::string name)
    : name_(std::move(name)), core_(std::make_shared<Core>(name_)) {
  MutexLock lock(RegistryMutex());
  Registry().insert(this);
}

BackgroundSequence::~BackgroundSequence() {
  {
    MutexLock lock(RegistryMutex());
    // Leaving the registry comes first: StopAllBackgroundWork calls sequences under this lock and
    // so cannot reach one that is being destroyed.
    Registry().erase(this);
  }
  std::shared_ptr<Core> core = DetachCore();
  core->BeginStop();
  core->FinishStop(Clock::now() + kShutdownBound);
}

std::shared_ptr<BackgroundSequence::Core> BackgroundSequence::CurrentCore() const {
  MutexLock lock(mutex_);
  // The returned copy keeps the core alive even if a stop swaps it out meanwhile.
  return core_;
}

std::shared_ptr<BackgroundSequence::Core> BackgroundSequence::DetachCore() {
  auto fresh = std::make_shared<Core>(name_);
  MutexLock lock(mutex_);
  std::swap(core_, fresh);
  return fresh;
}

void BackgroundSequence::PostDelayed(Task task, std::chrono::milliseconds delay) {
  // An empty key never matches a waiting task, so unkeyed posts do not replace one another.
  PostKeyed(std::string(), std::move(task), delay);
}

void BackgroundSequence::PostKeyed(const std::string& key, Task task,
                                   std::chrono::milliseconds delay) {
  std::shared_ptr<Core> core = CurrentCore();
  MutexLock lock(core->mutex);
  core->Enqueue(key, std::move(task), Clock::now() + delay);
}

void BackgroundSequence::Wake() {
  std::shared_ptr<Core> core = CurrentCore();
  MutexLock lock(core->mutex);
  Core::Queue due_now;
  const Clock::time_point now = Clock::now();
  // Map keys cannot be changed in place, so the entries move to a new map. Overdue tasks keep
  // their times and stay in front: tasks due at -50, +200 and +900 ms end up at -50, 0 and 0, the
  // last two still in their old order.
  for (auto& [due, item] : core->queue) due_now.emplace(std::min(due, now), std::move(item));
  core->queue.swap(due_now);
  core->changed.NotifyAll();
}

bool BackgroundSequence::Stop(Clock::time_point deadline) {
  // Detaching first sends posts made during the wait to the fresh core, which may start a new
  // thread at once.
  std::shared_ptr<Core> core = DetachCore();
  core->BeginStop();
  return core->FinishStop(deadline);
}

bool BackgroundSequence::Busy() const {
  std::shared_ptr<Core> core = CurrentCore();
  MutexLock lock(core->mutex);
  return core->running || !core->queue.empty();
}

void BackgroundSequence::WaitUntilIdle() {
  std::shared_ptr<Core> core = CurrentCore();
  MutexLock lock(core->mutex);
  // A stop also ends the wait. Calling this from one of the sequence's own tasks would block,
  // since running stays true until that task returns.
  core->changed.Wait(lock, [&core]() KL_NO_THREAD_SAFETY_ANALYSIS {
    return core->stopping || (!core->running && core->queue.empty());
  });
}

bool StopAllBackgroundWork(std::chrono::milliseconds bound) {
  const auto deadline = BackgroundSequence::Clock::now() + bound;
  std::vector<std::shared_ptr<BackgroundSequence::Core>> stopping;
  {
    MutexLock lock(RegistryMutex());
    // Only the swap happens under the registry lock; the waiting comes after it, so a task that
    // creates or destroys a sequence while being stopped is not blocked.
    for (BackgroundSequence* sequence : Registry()) stopping.push_back(sequence->DetachCore());
  }
  // Every one is told first, so that their waits end together within the one bound.
  for (const auto& core : stopping) core->BeginStop();
  // The deadline is shared: with a bound of 1000 ms, three slow sequences take about 1000 ms
  // together, not 3000.
  for (const auto& core : stopping) core->FinishStop(deadline);
  // The count decides rather than the single results, because it includes threads that earlier
  // stops left running.
  return live_threads.load() == 0;
}

int BackgroundThreadCount() { return live_threads.load(); }

void SetBackgroundFailureHandler(BackgroundFailureHandler handler) {
  MutexLock lock(HandlerMutex());
  Handler() = std::move(handler);
}

void SetInsideLoaderLock(bool inside) { inside_loader_lock.store(inside); }

void SetModuleEnding(bool ending) { module_ending.store(ending); }

}  // namespace kl
