// What a support request needs to know of the computer: the host program's and the operating
// system's versions, as text for people.
#pragma once

#include <string>

namespace kl {

// The host program's file version ("9.30.1.412"), or "unknown".
std::string HostProgramVersion();
// "Windows 10.0 build 19045" and the like.
std::string OperatingSystemVersion();

}  // namespace kl
