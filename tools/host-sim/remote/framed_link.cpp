/*
 * Send and Receive turn partial socket transfers into whole messages: Write and Read repeat the
 * backend's call until the full count has moved, and throw once it reports 0 or less.
 */
#include "framed_link.h"

#include <cstdint>
#include <stdexcept>

namespace hostsim::remote {

void FramedLink::Send(const std::string& bytes) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // Lowest byte first, whatever the machine's own order: 300 bytes (0x12C) are announced as 2C 01
  // 00 00.
  const char header[4] = {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                          static_cast<char>((size >> 16) & 0xFF),
                          static_cast<char>((size >> 24) & 0xFF)};
  Write(header, sizeof header);
  Write(bytes.data(), bytes.size());
}

std::string FramedLink::Receive() {
  unsigned char header[4];
  Read(reinterpret_cast<char*>(header), sizeof header);
  // The top byte is widened before its shift, since from 0x80 up it would run into an int's sign
  // bit.
  const uint32_t size =
      header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
  std::string bytes(size, '\0');
  Read(bytes.data(), size);
  return bytes;
}

void FramedLink::Write(const char* data, size_t size) {
  while (size > 0) {
    const long n = SendSome(data, size);
    if (n <= 0) throw std::runtime_error(peer_ + " has gone");
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void FramedLink::Read(char* data, size_t size) {
  while (size > 0) {
    const long n = ReceiveSome(data, size);
    if (n <= 0) throw std::runtime_error(peer_ + " has gone");
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace hostsim::remote
