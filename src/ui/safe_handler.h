// Window events of the module's own windows run inside the host's message loop, which an error
// must never leave: it is logged and shown to the person at the window, and the window stays.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "foundation/plugin_logger.h"
#include "platform/ui/control.h"
#include "ui/kelto_dialog.h"

namespace kl {

inline ui::Control::Handler Safely(std::function<void()> action) {
  return [action = std::move(action)](ui::Control&) {
    try {
      action();
    } catch (const std::exception& e) {
      if (KeltoLoyaltyLog != nullptr) {
        KeltoLoyaltyLog->Add(std::string("ERROR: ") + e.what(), logNORMAL);
      }
      ShowErrorDialog(e.what(), mbOK);
    }
  };
}

}  // namespace kl
