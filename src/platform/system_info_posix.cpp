#include <sys/utsname.h>

#include "platform/system_info.h"

namespace kl {

// Linux programs carry no version resource.
std::string HostProgramVersion() { return "unknown"; }

std::string OperatingSystemVersion() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return std::string(name.sysname) + " " + name.release;
}

}  // namespace kl
