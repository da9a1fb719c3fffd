#include "platform/error_info.h"

#include <cstdio>

#include "platform/bstr.h"
#include "platform/text.h"

namespace kl {

void SetComErrorInfo(const IID& iid, const std::string& source, const std::string& message) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Put()))) return;
  OleString ole_source = Utf8ToOle(source);
  OleString ole_message = Utf8ToOle(message);
  create->SetGUID(iid);
  create->SetSource(ole_source.data());
  create->SetDescription(ole_message.data());
  if (auto info = create.As<IErrorInfo>()) SetErrorInfo(0, info.Get());
}

std::string TakeComErrorDescription() {
  ComPtr<IErrorInfo> info;
  // S_FALSE, a success code, means nothing was set, so a FAILED test would let it through.
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  BStr description;
  if (FAILED(info->GetDescription(description.Put()))) return {};
  return description.Utf8();
}

std::string HResultText(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace kl
