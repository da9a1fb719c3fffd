// The module-wide objects, created when the module loads and destroyed when it unloads.
#pragma once

#include "module/class_factory.h"

namespace kl {

// Start-up, in order: the class factories of the class table, then the logger. Module-wide
// objects of later subsystems join here in their place.
void ModuleStartup(const TErrorReporter& report);
// Shut-down, in the reverse order.
void ModuleShutdown();
// Stops every background thread of the module within a second (requests in flight are given
// up), then closes the idle service connections and forgets the shared tokens; all start again
// when needed. True when no background thread runs any more.
bool StopBackgroundWork();

TClassFactoryList& ModuleClassFactories();

}  // namespace kl
