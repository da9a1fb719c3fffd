// One access token per store account for the whole process. Every connection of an account
// signs its requests with it, so receipts, catalogue loads and outbox sends running side by side
// do not each sign in, and a token the service refuses is replaced by one request, not by one
// per connection.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "api/api_settings.h"
#include "api/token_reply.h"
#include "platform/mutex.h"

namespace kl {

// Whose token it is. The password belongs to it: a token signed in with another password (an
// old one, or a wrong one typed into the configuration) is no one else's. User names are
// compared as typed: two spellings of one account cost a second token at worst, never a token
// handed to credentials the service would have refused.
struct TTokenAccount {
  std::string BaseURL;
  std::string ClientID;
  std::string Username;
  std::string Password;
  bool operator==(const TTokenAccount&) const = default;
  bool operator<(const TTokenAccount& other) const {
    return std::tie(BaseURL, ClientID, Username, Password) <
           std::tie(other.BaseURL, other.ClientID, other.Username, other.Password);
  }
};

TTokenAccount TokenAccountOf(const TKeltoAPISettings& settings);

// Thread-safe (one lock, mutex_, guards every account). A token request runs on the thread of the
// connection that needs it, outside the lock; connections of the same account that need one
// meanwhile wait for its reply.
class TSharedTokens {
 public:
  // Sends one token request on the caller's connection and reads its reply.
  using TRequest = std::function<TTokenReply()>;
  struct TTaken {
    TTokenReply Reply;
    // The caller's own request gave the reply; otherwise another connection's did.
    bool Requested = false;
  };

  // The process's one instance, never destroyed.
  static TSharedTokens& Instance();

  // The account's token, when it has one.
  std::optional<TTokenReply> Current(const TTokenAccount& account) const;
  // The token for a connection whose own token `refused` the service refused (empty: a
  // connection without one). The account's token is handed out when it is another one; else
  // the refused token is withdrawn and a request is sent through `request`, or, when another
  // connection of the account is sending one, its reply is waited for and shared, a failure
  // too. Only a token is published; a failure leaves the account without one.
  TTaken Take(const TTokenAccount& account, const std::string& refused, const TRequest& request);
  // A token fetched on purpose (the configuration's sign-in) becomes the account's.
  void Publish(const TTokenAccount& account, const TTokenReply& reply);
  // How many connections wait for the account's token request in progress.
  int Waiting(const TTokenAccount& account) const;
  // Forgets every token (module unload, tests). A request in progress publishes nothing.
  void Clear();

 private:
  struct TFlight {
    bool done = false;
    int waiting = 0;
    TTokenReply reply;
  };
  struct TAccountState {
    std::optional<TTokenReply> current;
    std::shared_ptr<TFlight> flight;
  };

  // The flight by value: the account lets go of it when it lands. Background work told to
  // stop gives up waiting, with a failure.
  TTaken AwaitFlight(MutexLock& lock, std::shared_ptr<TFlight> flight) KL_REQUIRES(mutex_);
  // Sends the request of a flight the account holds now, without the lock.
  TTaken RunFlight(const TTokenAccount& account, const std::shared_ptr<TFlight>& flight,
                   const TRequest& request) KL_EXCLUDES(mutex_);
  void Land(const TTokenAccount& account, const std::shared_ptr<TFlight>& flight, TTokenReply reply)
      KL_EXCLUDES(mutex_);

  mutable Mutex mutex_;
  CondVar landed_;
  std::map<TTokenAccount, TAccountState> accounts_ KL_GUARDED_BY(mutex_);
};

}  // namespace kl
