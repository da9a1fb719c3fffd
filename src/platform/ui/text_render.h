// A window as a readable block of text: its caption in the frame, then its showing controls
// row by row, each drawn as a person would recognise it ("[ OK ]", "[x] Enabled", a table).
#pragma once

#include <string>

#include "platform/ui/automation.h"

namespace kl::ui {

std::string RenderWindowText(const WindowSnapshot& window);

}  // namespace kl::ui
