#include "receipt/pos_transaction_id.h"

#include <array>
#include <cstdint>
#include <random>

#include "platform/exception.h"

namespace kl {

std::string NewGUIDHexDigits() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::random_device source;
  std::array<std::uint8_t, 16> bytes{};
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(source() & 0xFF);
  // A version 4 (random) GUID of the standard variant.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string digits;
  digits.reserve(32);
  for (std::uint8_t b : bytes) {
    digits += kHex[b >> 4];
    digits += kHex[b & 0x0F];
  }
  return digits;
}

std::string MakePOSTransactionID(const std::string& Store, const std::string& ReceiptSID) {
  if (ReceiptSID.empty()) {
    throw Exception("Cannot create Kelto Transaction ID: current receipt SID not set");
  }
  if (Store.empty()) {
    throw Exception("Cannot create Kelto Transaction ID: current receipt store not set");
  }
  return Store + "-" + ReceiptSID + "-" + NewGUIDHexDigits();
}

}  // namespace kl
