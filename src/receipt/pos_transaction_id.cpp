#include "receipt/pos_transaction_id.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/exception.h"

namespace kl {

std::string NewGUIDHexDigits() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Opening the system's random source costs far more than drawing from it, so it is opened once
  // (not per thread: a thread-local object of a DLL may outlive the DLL); every draw gives 32
  // random bits.
  static std::mutex guard;
  static std::random_device source;
  std::array<std::uint8_t, 16> bytes{};
  {
    std::lock_guard<std::mutex> lock(guard);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
      const std::uint32_t draw = source();
      for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(draw >> (8 * k));
    }
  }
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
