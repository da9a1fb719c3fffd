// One signed-in connection to the loyalty service: the HTTP client shared by every request of
// one store, and the access token those requests carry.
#pragma once

#include <memory>
#include <string>

#include "api/api_settings.h"
#include "api/date_time.h"
#include "platform/http_client.h"

namespace kl {

enum TKeltoAPIStatus { aas_Unknown = 0, aas_Success = 1, aas_SendError = 2, aas_ParseError = 3 };

class TKeltoLoyaltyAPI {
 public:
  TKeltoLoyaltyAPI();
  ~TKeltoLoyaltyAPI();
  TKeltoLoyaltyAPI(const TKeltoLoyaltyAPI&) = delete;
  TKeltoLoyaltyAPI& operator=(const TKeltoLoyaltyAPI&) = delete;

  // Keeps a reference (the settings must outlive this object) and points the client at them.
  void InitSettings(const TKeltoAPISettings* settings);
  // Fetches a new token. Raises EProgrammerNotFound only for missing settings; network and
  // service failures end up in LastStatus and LastError.
  void InitConnect();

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
  // How the background check of an unreachable service reaches it.
  TKeltoAPISettings ReachabilitySettings() const;
  TDateTime TokenCreated() const { return token_created_; }
  TDateTime TokenExpires() const { return token_expires_; }

  std::string LastError;
  // The technical detail of a failure of the network, for the log; LastError says it plainly.
  std::string LastErrorDetail;
  // The last reply (token or facade call) as indented JSON; empty when it was not JSON.
  std::string LastResponse;

 private:
  void GetToken();
  // Fails with the plain text and keeps the detail; Passing: asking once more may mend it.
  void FailToken(const char* Text, const std::string& Detail, bool Passing);
  void ReadToken(const std::string& body);

  std::unique_ptr<HttpClient> client_;
  HttpRequest token_request_;
  HttpResponse token_response_;
  const TKeltoAPISettings* settings_ = nullptr;
  std::string access_token_;
  std::string token_type_;
  TKeltoAPIStatus last_status_ = aas_Unknown;
  bool token_failure_passing_ = false;
  bool token_not_sent_ = false;
  TDateTime token_created_ = 0;
  TDateTime token_expires_ = 0;
};

}  // namespace kl
