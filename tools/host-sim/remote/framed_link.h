// The message framing both ends of the link share: a four-byte little-endian length, then the
// bytes. A backend supplies only the socket calls that move some bytes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "wire_link.h"

namespace hostsim::remote {

class FramedLink : public Link {
 public:
  // The peer names the far end in the error raised when it has gone.
  explicit FramedLink(std::string peer) : peer_(std::move(peer)) {}

  void Send(const std::string& bytes) final;
  std::string Receive() final;

 protected:
  // How many bytes went or came; 0 or less when the peer has gone.
  virtual long SendSome(const char* data, size_t size) = 0;
  virtual long ReceiveSome(char* data, size_t size) = 0;

 private:
  void Write(const char* data, size_t size);
  void Read(char* data, size_t size);

  std::string peer_;
};

}  // namespace hostsim::remote
