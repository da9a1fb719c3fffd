// Without a desktop the message goes to the standard error stream of the host process.
#include <cstdio>

#include "platform/message_box.h"

namespace kl {

void ShowTaskModalError(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace kl
