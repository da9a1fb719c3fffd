// Requests that do not depend on each other go out at once, each on a connection of its own:
// the caller waits for the slowest of them, not for their sum. The extra tasks run on a small
// set of worker threads that is kept and reused, never on a new thread per call. A task
// touches only its own state; the caller applies what the tasks found afterwards, in its own
// order.
#pragma once

#include <functional>
#include <vector>

namespace kl {

// Runs the first task on the calling thread and the others on workers, and returns when all
// are done. An exception of a task is raised again here, the earliest task's first. Tasks of
// background work are stopped with it: the workers take the caller's stop signal.
void RunSideBySide(const std::vector<std::function<void()>>& Tasks);

// Workers kept now (tests).
int SideBySideWorkerCount();

}  // namespace kl
