// The Windows account running the module, for the access rules of what it creates.
#pragma once

#include <string>

namespace kl {

// SDDL's string SID of the process's user; empty when it cannot be told.
std::wstring ProcessUserSid();

}  // namespace kl
