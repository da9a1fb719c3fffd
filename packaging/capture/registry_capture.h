// Runs registration code and reads back what it wrote to the classes of the machine, in both
// registry views. Windows Installer wants a self-registering module's rows as table rows;
// capturing them from the module's own registration keeps the package from drifting from it.
// Meant for a throwaway Wine prefix: the registration is real.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "captured_value.h"
#include "platform/com.h"

namespace kl::packaging {

struct Capture {
  HRESULT result = E_FAIL;
  std::vector<CapturedValue> values;  // new or changed, sorted by key, then name (any case)
  bool wrote_per_user = false;        // anything written below HKEY_CURRENT_USER
};

// Calls register_rows between two snapshots of HKEY_LOCAL_MACHINE\Software\Classes (and of the
// current user's, which a per-machine registration must leave alone). Raises when registration
// removed a value or wrote one of a type the package cannot carry.
Capture CaptureRegistration(const std::function<HRESULT()>& register_rows);

}  // namespace kl::packaging
