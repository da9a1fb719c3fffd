// A task-modal error message for problems the module meets before any window of its own exists.
#pragma once

#include <string>

namespace kl {

void ShowTaskModalError(const std::string& caption, const std::string& text);

}  // namespace kl
