// Reading the retained model into the automation's snapshot form.
#pragma once

#include "platform/ui/automation.h"

namespace kl::ui {

ControlSnapshot SnapshotOf(const Control& control);
WindowSnapshot SnapshotOf(Window& window);

}  // namespace kl::ui
