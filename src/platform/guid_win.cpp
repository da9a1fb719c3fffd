#include "platform/exception.h"
#include "platform/guid.h"

namespace kl {

GUID NewGuid() {
  GUID g{};
  if (FAILED(CoCreateGuid(&g))) throw Exception("Windows gave no new GUID");
  return g;
}

}  // namespace kl
