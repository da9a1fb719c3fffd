// One signed-in connection to the loyalty service: the HTTP client of the requests sent through
// it, one at a time, and the access token they carry, which is its store account's token shared
// by every connection of the account in the process (see shared_token.h).
#pragma once

#include <memory>
#include <string>

#include "api/api_settings.h"
#include "api/date_time.h"
#include "api/shared_token.h"
#include "api/token_reply.h"
#include "platform/http_client.h"

namespace kl {

class TKeltoLoyaltyAPI {
 public:
  TKeltoLoyaltyAPI();
  ~TKeltoLoyaltyAPI();
  TKeltoLoyaltyAPI(const TKeltoLoyaltyAPI&) = delete;
  TKeltoLoyaltyAPI& operator=(const TKeltoLoyaltyAPI&) = delete;

  // Keeps a reference (the settings must outlive this object) and points the client at them.
  void InitSettings(const TKeltoAPISettings* settings);
  // Fetches a new token now, which then becomes the account's. Raises EProgrammerNotFound only
  // for missing settings; network and service failures end up in LastStatus and LastError.
  void InitConnect();
  // Whether a request needs ConnectShared first: the connection's token is not its account's
  // current one (there is none, it was signed in for other settings, another connection has
  // replaced it, or the account's was withdrawn or forgotten).
  bool NeedsSharedToken() const;
  // Takes the account's token without a request; when the account has none, fetches one, or
  // shares the reply of the fetch another connection of the account has under way. Raises and
  // reports as InitConnect.
  void ConnectShared();
  // The service refused this connection's token: takes the one another connection replaced it
  // with, or else fetches a new one as ConnectShared does, never handing out the refused one.
  void RenewShared();

  HttpClient& KeltoLoyaltyRESTClient() { return *client_; }
  const TKeltoAPISettings* Settings() const { return settings_; }

  const std::string& APIAccessToken() const { return access_token_; }
  const std::string& APITokenType() const { return token_type_; }
  TKeltoAPIStatus LastStatus() const { return last_status_; }
  // Whether the last token request failed in a way that asking once more may mend: the reply
  // was lost or spoilt, not refused by the service and not timed out (a dead service would only
  // keep the cashier waiting twice).
  bool TokenFailureIsPassing() const { return token_failure_passing_; }
  // The last token request never went out: the service is not reachable.
  bool TokenNotSent() const { return token_not_sent_; }
  // The last token (or failure) came from another connection: no request of this one went out.
  bool TokenShared() const { return token_shared_; }
  // How the background check of an unreachable service reaches it.
  TKeltoAPISettings ReachabilitySettings() const;
  TDateTime TokenCreated() const { return token_created_; }
  TDateTime TokenExpires() const { return token_expires_; }

  std::string LastError;
  // The technical detail of a failure of the network, for the log; LastError says it plainly.
  std::string LastErrorDetail;
  // The last token reply as indented JSON, made when it is asked for (the debug log, a caller);
  // empty when it was not JSON. A facade call's reply is its facade's GetResponseContent.
  std::string LastResponse() const;

 private:
  // Drops the token and the outcome of the last token request.
  void ForgetToken();
  void CheckSettings() const;
  void TakeShared(const std::string& refused);
  // Sends a token request and reads its reply; changes nothing of the token held.
  TTokenReply RequestToken();
  TTokenReply SendTokenRequest();
  TTokenReply ReadToken(const std::string& body) const;
  void Adopt(const TTokenReply& reply, bool shared);

  std::unique_ptr<HttpClient> client_;
  HttpRequest token_request_;
  HttpResponse token_response_;
  const TKeltoAPISettings* settings_ = nullptr;
  std::string access_token_;
  std::string token_type_;
  TKeltoAPIStatus last_status_ = aas_Unknown;
  bool token_failure_passing_ = false;
  bool token_not_sent_ = false;
  bool token_shared_ = false;
  // Whose token access_token_ is.
  TTokenAccount token_account_;
  TDateTime token_created_ = 0;
  TDateTime token_expires_ = 0;
  std::string last_token_body_;
};

}  // namespace kl
