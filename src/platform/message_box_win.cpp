/*
 * Shows the message in a Windows error box and waits until the user closes it.
 */
#include "platform/com.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace kl {

void ShowTaskModalError(const std::string& caption, const std::string& text) {
  MessageBoxW(nullptr, Utf8ToOle(text).c_str(), Utf8ToOle(caption).c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace kl
