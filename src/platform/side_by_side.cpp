#include "platform/side_by_side.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/forever.h"
#include "platform/background_sequence.h"
#include "platform/mutex.h"
#include "platform/stop_signal.h"

namespace kl {
namespace {

// More than the module ever runs at once (the host's ledgers and a store's program details):
// past it a call queues behind the least busy worker rather than growing without bound.
constexpr size_t kMaxWorkers = 8;

// (The name is built in two steps: GCC 12's -Wrestrict misreads `literal + std::string` at -O3.)
std::string WorkerName(size_t index) {
  std::string name = "side-by-side ";
  name += std::to_string(index);
  return name;
}

struct TWorker {
  explicit TWorker(size_t index) : Sequence(WorkerName(index)) {}
  BackgroundSequence Sequence;
  int Assigned = 0;  // guarded by the pool's mutex
};

class TWorkerPool {
 public:
  // A worker with the fewest tasks assigned, a new one while there is room.
  TWorker& Acquire() {
    MutexLock lock(mutex_);
    TWorker* best = nullptr;
    for (const auto& worker : workers_) {
      if (best == nullptr || worker->Assigned < best->Assigned) best = worker.get();
    }
    if ((best == nullptr || best->Assigned > 0) && workers_.size() < kMaxWorkers) {
      workers_.push_back(std::make_unique<TWorker>(workers_.size() + 1));
      best = workers_.back().get();
    }
    ++best->Assigned;
    return *best;
  }
  void Release(TWorker& worker) {
    MutexLock lock(mutex_);
    --worker.Assigned;
  }
  int Count() {
    MutexLock lock(mutex_);
    return static_cast<int>(workers_.size());
  }

 private:
  Mutex mutex_;
  std::vector<std::unique_ptr<TWorker>> workers_ KL_GUARDED_BY(mutex_);
};

// Never destroyed: its workers stop with the module's background work.
TWorkerPool& Pool() {
  static auto* pool = NewForever<TWorkerPool>();
  return *pool;
}

// One call's tasks and how far they got; the caller waits on it.
struct TCall {
  Mutex mutex;
  CondVar done;
  size_t pending KL_GUARDED_BY(mutex) = 0;
};

void RunCatching(const std::function<void()>& Task, std::exception_ptr& Failure) {
  try {
    Task();
  } catch (...) {
    Failure = std::current_exception();
  }
}

// One task handed to a worker. It counts down when it goes, run or not: a stop of the
// workers drops what they had queued, and the caller must not wait for it for ever.
struct TTicket {
  TTicket(std::shared_ptr<TCall> Call, TWorker& Worker, std::exception_ptr& Failure)
      : Call(std::move(Call)), Worker(Worker), Failure(Failure) {}
  ~TTicket() {
    if (!Ran) {
      Failure = std::make_exception_ptr(
          std::runtime_error("the work was stopped before this request went out"));
    }
    Pool().Release(Worker);
    MutexLock lock(Call->mutex);
    if (--Call->pending == 0) Call->done.NotifyAll();
  }
  std::shared_ptr<TCall> Call;
  TWorker& Worker;
  std::exception_ptr& Failure;
  bool Ran = false;
};

}  // namespace

void RunSideBySide(const std::vector<std::function<void()>>& Tasks) {
  if (Tasks.empty()) return;
  if (Tasks.size() == 1) return Tasks.front()();
  std::vector<std::exception_ptr> failures(Tasks.size());
  auto call = std::make_shared<TCall>();
  StopSignal* caller_signal = CurrentStopSignal();
  {
    MutexLock lock(call->mutex);
    call->pending = Tasks.size() - 1;
  }
  for (size_t i = 1; i < Tasks.size(); ++i) {
    TWorker& worker = Pool().Acquire();
    auto ticket = std::make_shared<TTicket>(call, worker, failures[i]);
    const std::function<void()>& task = Tasks[i];
    worker.Sequence.Post([ticket, &task, caller_signal]() mutable {
      // A worker stops with the background work that asked: the caller's signal.
      std::unique_ptr<ScopedStopSignal> inherited;
      if (caller_signal != nullptr) inherited = std::make_unique<ScopedStopSignal>(caller_signal);
      ticket->Ran = true;
      RunCatching(task, ticket->Failure);
      ticket.reset();
    });
  }
  RunCatching(Tasks.front(), failures.front());
  {
    MutexLock lock(call->mutex);
    call->done.Wait(lock, [&call]() KL_NO_THREAD_SAFETY_ANALYSIS { return call->pending == 0; });
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

int SideBySideWorkerCount() { return Pool().Count(); }

}  // namespace kl
