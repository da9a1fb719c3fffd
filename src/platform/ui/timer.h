// A window timer: fires OnTimer every Interval milliseconds while enabled, on the window's
// thread, between other window events.
#pragma once

#include <functional>
#include <string>

namespace kl::ui {

class Window;

class Timer {
 public:
  Timer(Window& window, std::string name, int interval_ms);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const std::string& Name() const { return name_; }
  int Interval() const { return interval_ms_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  void SetInterval(int interval_ms);

  std::function<void(Timer&)> OnTimer;
  // One tick, as the backend raises it; ignored while disabled.
  void Fire();

 private:
  Window& window_;
  const std::string name_;
  int interval_ms_;
  bool enabled_ = false;
};

}  // namespace kl::ui
