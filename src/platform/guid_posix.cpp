#include <cstdint>
#include <mutex>
#include <random>

#include "platform/guid.h"

namespace kl {

GUID NewGuid() {
  // Opening the system's random source costs far more than drawing from it, so it is opened once
  // (not per thread: a thread-local object of a library may outlive the library); every draw
  // gives 32 random bits.
  static std::mutex guard;
  static std::random_device source;
  std::uint32_t draws[4];
  {
    std::lock_guard<std::mutex> lock(guard);
    for (std::uint32_t& draw : draws) draw = source();
  }
  GUID g{draws[0],
         static_cast<std::uint16_t>(draws[1]),
         static_cast<std::uint16_t>(((draws[1] >> 16) & 0x0FFF) | 0x4000),
         {}};
  for (int i = 0; i < 8; ++i) {
    g.Data4[i] = static_cast<std::uint8_t>(draws[2 + i / 4] >> (8 * (i % 4)));
  }
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace kl
