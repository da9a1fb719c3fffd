/*
 * Keeps a timer's settings and passes changes to the window, which tells its peer if it has one;
 * ticks return through Fire, which drops them while disabled.
 */
#include "platform/ui/timer.h"

#include <utility>

#include "platform/ui/window.h"

namespace kl::ui {

Timer::Timer(Window& window, std::string name, int interval_ms)
    : window_(window), name_(std::move(name)), interval_ms_(interval_ms) {}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  window_.NotifyTimerChanged(*this);
}

void Timer::SetInterval(int interval_ms) {
  interval_ms_ = interval_ms;
  window_.NotifyTimerChanged(*this);
}

void Timer::Fire() {
  if (enabled_ && OnTimer) OnTimer(*this);
}

}  // namespace kl::ui
