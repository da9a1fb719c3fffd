// Counts what keeps the module loaded: live objects and host locks on its class factories.
#pragma once

namespace kl {

void ModuleLock();
void ModuleUnlock();
long ModuleLockCount();

}  // namespace kl
