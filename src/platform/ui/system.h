// Feedback the module gives without a window of its own: the default beep and the hourglass
// cursor while it waits on the service.
#pragma once

namespace kl::ui {

// Plays the system's default beep.
void Beep();
int BeepCount();

// Shows the hourglass cursor for its lifetime; nests, and restores the cursor also when the
// scope is left by an error.
class ScopedHourglass {
 public:
  ScopedHourglass();
  ~ScopedHourglass();
  ScopedHourglass(const ScopedHourglass&) = delete;
  ScopedHourglass& operator=(const ScopedHourglass&) = delete;
};
bool HourglassShown();

}  // namespace kl::ui
