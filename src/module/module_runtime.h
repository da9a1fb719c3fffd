// The module-wide objects, created when the module loads and destroyed when it unloads.
#pragma once

#include "module/class_factory.h"

namespace kl {

// Start-up, in order: the class factories of the class table, then the logger. Module-wide
// objects of later subsystems join here in their place.
void ModuleStartup(const TErrorReporter& report);
// Shut-down, in the reverse order.
void ModuleShutdown();
// Stops and waits for the threads of the outbox and of the service check, then closes the idle
// service connections and forgets the shared tokens; all start again when needed.
void StopBackgroundWork();

TClassFactoryList& ModuleClassFactories();

}  // namespace kl
