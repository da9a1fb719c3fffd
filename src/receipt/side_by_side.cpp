/*
 * Runs tasks in parallel, holding back their exceptions until every thread has been joined.
 */
#include "receipt/side_by_side.h"

#include <exception>
#include <thread>

namespace kl {
namespace {

void RunCatching(const std::function<void()>& Task, std::exception_ptr& Failure) {
  try {
    Task();
  } catch (...) {
    Failure = std::current_exception();
  }
}

}  // namespace

void RunSideBySide(const std::vector<std::function<void()>>& Tasks) {
  if (Tasks.empty()) return;
  if (Tasks.size() == 1) return Tasks.front()();
  // Sized before any thread starts, so each task writes its own element without a lock.
  std::vector<std::exception_ptr> failures(Tasks.size());
  std::vector<std::thread> beside;
  beside.reserve(Tasks.size());
  for (size_t i = 1; i < Tasks.size(); ++i) {
    beside.emplace_back([&Tasks, &failures, i] { RunCatching(Tasks[i], failures[i]); });
  }
  // Caught as well: an exception escaping here would destroy unjoined threads, which ends the
  // process.
  RunCatching(Tasks.front(), failures.front());
  for (std::thread& thread : beside) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace kl
