// COM error information: what a failing method leaves for its caller, and reading it back.
#pragma once

#include <string>

#include "platform/com.h"

namespace kl {

// Leaves message as the thread's error information for a failure of interface iid.
void SetComErrorInfo(const IID& iid, const std::string& source, const std::string& message);
// Takes the thread's error information and answers its description, empty when there is none.
std::string TakeComErrorDescription();
// "0x80004005": a result code as the messages show it.
std::string HResultText(HRESULT hr);

}  // namespace kl
