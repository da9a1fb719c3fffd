/*
 * Runs calls and replies in both directions over one link, as JSON objects whose "k" is call,
 * reply, error or bye. Call sends its request and reads until a reply or error comes, giving other
 * messages to ServeOne. Handlers may use Call themselves, so calls nest on the stack and an answer
 * belongs to the innermost one waiting. A null link_ marks the channel as closed.
 */
#include "channel.h"
#include <cstdio>
#include <cstdlib>

namespace hostsim::remote {

Channel::Channel(std::unique_ptr<Link> link, Handler handler)
    : link_(std::move(link)), handler_(std::move(handler)) {}

Json Channel::Call(const Json& request) {
  if (!link_) throw std::runtime_error("the Windows host program is not connected");
  link_->SendJson({{"k", "call"}, {"body", request}});
  for (;;) {
    Json message = link_->ReceiveJson();
    // For finding which side got a message wrong: what came in, on stderr.
    if (std::getenv("HOSTSIM_WIRE_TRACE") != nullptr)
      std::fprintf(stderr, "<- %s\n", message.dump().substr(0, 4000).c_str());
    const std::string kind = message.at("k");
    if (kind == "reply") return std::move(message["body"]);
    if (kind == "error") throw RemoteError(message.at("what").get<std::string>());
    if (!ServeOne(message)) {
      link_.reset();
      throw std::runtime_error("the peer left in the middle of a call");
    }
  }
}

void Channel::Serve() {
  while (link_) {
    Json message;
    try {
      message = link_->ReceiveJson();
    } catch (const std::exception&) {
      link_.reset();
      return;
    }
    if (!ServeOne(message)) link_.reset();
  }
}

void Channel::Goodbye() {
  if (!link_) return;
  try {
    link_->SendJson({{"k", "bye"}});
  } catch (const std::exception&) {
    // Already gone: nothing to tell.
  }
  link_.reset();
}

bool Channel::ServeOne(const Json& message) {
  if (message.at("k") == "bye") return false;
  Json answer;
  // Only the handler's work is inside the try: its exception becomes an error message that the
  // peer's Call throws as RemoteError, while a failed send goes up to the caller.
  try {
    answer = {{"k", "reply"}, {"body", handler_(message.at("body"))}};
  } catch (const std::exception& e) {
    answer = {{"k", "error"}, {"what", e.what()}};
  }
  link_->SendJson(answer);
  return true;
}

}  // namespace hostsim::remote
