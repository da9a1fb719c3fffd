// Owning BSTR and conversions between COM strings and UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com.h"
#include "platform/text.h"

namespace kl {

// Allocates a BSTR holding utf8; the caller owns it.
inline BSTR AllocBStr(std::string_view utf8) {
  const OleString ole = Utf8ToOle(utf8);
  return SysAllocStringLen(ole.data(), static_cast<UINT>(ole.size()));
}

// A null BSTR reads as the empty text, as COM defines it.
inline std::string BStrToUtf8(BSTR bstr) {
  if (bstr == nullptr) return {};
  return OleToUtf8(OleStringView(bstr, SysStringLen(bstr)));
}

class BStr {
 public:
  BStr() = default;
  explicit BStr(std::string_view utf8) : b_(AllocBStr(utf8)) {}
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;
  BStr(BStr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  BStr& operator=(BStr&& other) noexcept {
    std::swap(b_, other.b_);
    return *this;
  }
  ~BStr() { SysFreeString(b_); }

  BSTR Get() const { return b_; }
  BSTR* Put() {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  BSTR Detach() { return std::exchange(b_, nullptr); }
  std::string Utf8() const { return BStrToUtf8(b_); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace kl
