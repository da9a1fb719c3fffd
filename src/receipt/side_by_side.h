// Service requests of one cashier action that do not depend on each other go out at once, each
// ledger on a connection of its own: the cashier waits for the slowest of them, not for their
// sum. A task touches only its own ledger's state; the caller applies what the tasks found
// afterwards, in its own order.
#pragma once

#include <functional>
#include <vector>

namespace kl {

// Runs the first task on the calling thread and each other on a thread of its own, and returns
// when all are done. An exception of a task is raised again here, the earliest task's first.
void RunSideBySide(const std::vector<std::function<void()>>& Tasks);

}  // namespace kl
