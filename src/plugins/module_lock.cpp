/*
 * Keeps a single atomic count, so that threads can change it concurrently.
 */
#include "plugins/module_lock.h"

#include <atomic>

namespace kl {
namespace {
std::atomic<long> g_locks{0};
}  // namespace

void ModuleLock() { ++g_locks; }
void ModuleUnlock() { --g_locks; }
long ModuleLockCount() { return g_locks.load(); }

}  // namespace kl
