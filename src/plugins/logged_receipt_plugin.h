// Receipt plug-ins announce their construction in the debug log.
#pragma once

#include <string>
#include <utility>

#include "foundation/plugin_logger.h"
#include "plugins/plugin.h"

namespace kl {

// The marker is the class name as the log has always spelled it.
template <class Base>
class TLoggedReceiptPlugin : public TReceiptPlugin<Base> {
 public:
  template <class... Args>
  TLoggedReceiptPlugin(const char* marker_name, Args&&... args)
      : TReceiptPlugin<Base>(std::forward<Args>(args)...) {
    KeltoLoyaltyLog->Add(std::string("===") + marker_name + ".Initialize===", logDEBUG);
  }
};

}  // namespace kl
