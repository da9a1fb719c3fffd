/*
 * Gets the access token of a connection and records how that went. InitSettings must come first;
 * then ConnectShared and RenewShared go through the process-wide token store, which calls back
 * into RequestToken when a fetch is needed, while InitConnect requests directly and publishes the
 * reply. Failures of the request travel as a TTokenReply, not as exceptions, and Adopt copies the
 * reply, good or bad, into the connection's state.
 */
#include "api/connection.h"

#include <charconv>
#include <optional>

#include "api/json_value.h"
#include "api/service_reachability.h"
#include "api/status_codes.h"
#include "platform/exception.h"

namespace kl {
namespace {

HttpClientOptions ClientDefaults() {
  HttpClientOptions options;
  options.default_headers = {{"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                             {"Accept-Charset", "utf-8, *;q=0.8"},
                             {"Content-Type", "application/json"}};
  return options;
}

// Takes a number or a string, and the whole text must be a decimal integer that fits: the string
// "3600" gives 3600, while "3600s", an empty text or an overflow gives no value.
std::optional<std::int64_t> AsInt64(const JsonValue* value) {
  if (value == nullptr || !(value->is_number() || value->is_string())) return std::nullopt;
  const std::string& text = value->text();
  std::int64_t out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Fails with the plain text and keeps the detail; passing: asking once more may mend it.
TTokenReply Failed(const char* text, const std::string& detail, bool passing) {
  TTokenReply reply;
  reply.Status = aas_SendError;
  reply.Passing = passing;
  reply.Error = text;
  reply.ErrorDetail = detail;
  return reply;
}

// Marks a request that did not reach the service; it is never passing, so TokenFailureIsPassing
// does not suggest a second try.
TTokenReply NotSent(const char* text, const std::string& detail) {
  TTokenReply reply = Failed(text, detail, false);
  reply.NotSent = true;
  return reply;
}

}  // namespace

TKeltoLoyaltyAPI::TKeltoLoyaltyAPI() : client_(std::make_unique<HttpClient>(ClientDefaults())) {
  token_request_.resource = "token";
  // The order matters: SendTokenRequest fills entries 0, 1 and 3 by index and leaves the grant
  // type at 2 alone.
  token_request_.query = {
      {"username", ""}, {"password", ""}, {"grant_type", "password"}, {"client_id", ""}};
  token_response_.content_type = "text/html";
}

TKeltoLoyaltyAPI::~TKeltoLoyaltyAPI() = default;

// Leaves the held token as it is; NeedsSharedToken notices when the new settings belong to another
// account. With null the client keeps its former options.
void TKeltoLoyaltyAPI::InitSettings(const TKeltoAPISettings* settings) {
  settings_ = settings;
  if (settings_ == nullptr) return;
  client_->SetBaseURL(settings_->APIBaseURL);
  client_->SetCABundle(settings_->CABundle);
  client_->SetTimeout(settings_->Timeout);
  client_->SetConnectTimeout(settings_->ConnectTimeout);
  client_->SetMaxReplyBytes(settings_->MaxReplyBytes);
}

void TKeltoLoyaltyAPI::InitConnect() {
  ForgetToken();
  CheckSettings();
  TTokenReply reply = RequestToken();
  // Must precede Publish, because Adopt sets the token_account_ under which the reply is
  // published.
  Adopt(reply, false);
  TSharedTokens::Instance().Publish(token_account_, reply);
}

bool TKeltoLoyaltyAPI::NeedsSharedToken() const {
  if (access_token_.empty() || settings_ == nullptr) return true;
  const TTokenAccount account = TokenAccountOf(*settings_);
  if (account != token_account_) return true;
  // Only the account's current token is signed with: one the account no longer has was
  // refused (or forgotten) and would only be refused again.
  std::optional<TTokenReply> current = TSharedTokens::Instance().Current(account);
  return !current || current->AccessToken != access_token_;
}

void TKeltoLoyaltyAPI::ConnectShared() { TakeShared(std::string()); }

void TKeltoLoyaltyAPI::RenewShared() {
  // A token of other settings was never this account's to refuse. A copy: TakeShared forgets
  // the connection's own.
  const bool own = settings_ != nullptr && token_account_ == TokenAccountOf(*settings_);
  const std::string refused = own ? access_token_ : std::string();
  TakeShared(refused);
}

void TKeltoLoyaltyAPI::TakeShared(const std::string& refused) {
  // Forgetting comes before the settings check, so when that check throws, no earlier token or
  // error is left to be mistaken for the present outcome.
  ForgetToken();
  CheckSettings();
  // The callback sends a request on this connection. If it was not needed, Requested is false and
  // the reply counts as shared.
  TSharedTokens::TTaken taken = TSharedTokens::Instance().Take(TokenAccountOf(*settings_), refused,
                                                               [this] { return RequestToken(); });
  Adopt(taken.Reply, !taken.Requested);
}

// token_account_ keeps its value, which does no harm: NeedsSharedToken looks for an empty access
// token first.
void TKeltoLoyaltyAPI::ForgetToken() {
  last_status_ = aas_Unknown;
  token_failure_passing_ = false;
  token_not_sent_ = false;
  token_shared_ = false;
  LastError.clear();
  LastErrorDetail.clear();
  last_token_body_.clear();
  access_token_.clear();
  token_type_.clear();
  token_created_ = 0;
  token_expires_ = 0;
}

void TKeltoLoyaltyAPI::CheckSettings() const {
  if (settings_ == nullptr) {
    throw EProgrammerNotFound("Did not create/assign FKeltoLoyaltySettings");
  }
  if (settings_->APIBaseURL.empty() || settings_->ClientID.empty() || settings_->Username.empty() ||
      settings_->Password.empty()) {
    throw EProgrammerNotFound("Invalid or missing API Connection settings.");
  }
}

// Needs settings_ to be set, which callers ensure through CheckSettings. The account is recorded
// for a failed reply too.
void TKeltoLoyaltyAPI::Adopt(const TTokenReply& reply, bool shared) {
  last_status_ = reply.Status;
  token_failure_passing_ = reply.Passing;
  token_not_sent_ = reply.NotSent;
  token_shared_ = shared;
  LastError = reply.Error;
  LastErrorDetail = reply.ErrorDetail;
  last_token_body_ = reply.Response;
  access_token_ = reply.AccessToken;
  token_type_ = reply.TokenType;
  token_created_ = reply.Created;
  token_expires_ = reply.Expires;
  token_account_ = TokenAccountOf(*settings_);
}

// Catches what escapes the handlers inside SendTokenRequest, such as an exception while the reply
// is read, so the token store's callback returns a reply here as well. Unlike a connection lost
// during the request, this is not passing.
TTokenReply TKeltoLoyaltyAPI::RequestToken() {
  try {
    return SendTokenRequest();
  } catch (const std::exception& e) {
    return Failed(kTextConnectionLost, e.what(), false);
  }
}

TTokenReply TKeltoLoyaltyAPI::SendTokenRequest() {
  token_request_.query[0].second = settings_->Username;
  token_request_.query[1].second = settings_->Password;
  token_request_.query[3].second = settings_->ClientID;
  TServiceReachability& reachability = TServiceReachability::Instance();
  // While the service is marked unreachable, the call fails at once with the recorded detail
  // instead of making the cashier wait for another time-out.
  if (reachability.IsUnreachable(client_->options().base_url)) {
    return NotSent(kTextNotReachable,
                   "not sent: " + reachability.FailureDetail(client_->options().base_url));
  }
  try {
    token_response_ = client_->Get(token_request_);
  } catch (const EHttpRefusedAddress& e) {
    // Nothing went out, and asking again would not mend the address.
    return NotSent(kTextNotReachable, e.what());
  } catch (const EHttpUnreachable& e) {
    reachability.ReportUnreachable(ReachabilitySettings(), e.what());
    return NotSent(kTextNotReachable, e.what());
  } catch (const EHttpTimeout& e) {
    // A time-out marks the service unreachable like a failed connect, but the request may have
    // gone out, so the reply is Failed and not NotSent.
    reachability.ReportUnreachable(ReachabilitySettings(), e.what());
    return Failed(kTextNoAnswerInTime, e.what(), false);
  } catch (const EHttpServerError& e) {
    return Failed(kTextServerTrouble, e.what(), true);
  } catch (const std::exception& e) {
    // Handlers are tried in order, so this general one has to stay last or it would swallow the
    // specific cases above.
    return Failed(kTextConnectionLost, e.what(), true);
  }
  return ReadToken(token_response_.body);
}

std::string TKeltoLoyaltyAPI::LastResponse() const {
  std::optional<JsonValue> reply = ParseJson(last_token_body_);
  return reply ? reply->Indented() : std::string();
}

TKeltoAPISettings TKeltoLoyaltyAPI::ReachabilitySettings() const {
  TKeltoAPISettings settings;
  if (settings_ != nullptr) settings = *settings_;
  // A check carries no credentials.
  settings.Username.clear();
  settings.Password.clear();
  const HttpClientOptions& options = client_->options();
  // The address and connect options come from the client, not the settings record, so the failure
  // is reported under the same base_url that SendTokenRequest asks about.
  settings.APIBaseURL = options.base_url;
  settings.CABundle = options.ca_bundle;
  settings.ConnectTimeout = options.connect_timeout;
  return settings;
}

// Starts as a parse error and turns to success when access_token is a string; the type and times
// are optional. The root pointer refers into `reply` and is valid only while that lives.
TTokenReply TKeltoLoyaltyAPI::ReadToken(const std::string& body) const {
  TTokenReply out;
  out.Status = aas_ParseError;
  std::optional<JsonValue> reply = ParseJson(body);
  out.Response = body;
  const JsonValue* root = reply ? &*reply : nullptr;
  const JsonValue* token = root ? root->Find("access_token") : nullptr;
  if (token != nullptr && token->is_string()) {
    out.AccessToken = token->text();
    const JsonValue* type = root->Find("token_type");
    if (type != nullptr && type->is_string()) out.TokenType = type->text();
    std::optional<std::int64_t> created = AsInt64(root->Find("created"));
    std::optional<std::int64_t> expires = AsInt64(root->Find("expires"));
    // With created 1700000000 and expires 3600, the expiry is the local time of 1700003600. A
    // missing or unreadable created leaves both times 0.
    out.Created = created ? UnixToLocalDateTime(*created) : 0;
    // A lifetime means nothing without the moment it counts from.
    out.Expires = created && expires ? UnixToLocalDateTime(*created + *expires) : 0;
    out.Status = aas_Success;
    return out;
  }
  // A message from the service is an answer, so it becomes the error without being marked passing;
  // a reply with neither token nor message counts as spoilt, and asking again may help.
  const JsonValue* message = root ? root->Find("kelto_status_message") : nullptr;
  if (message != nullptr && message->is_string()) {
    out.Error = message->text();
  } else {
    out.Error = "Could not parse response from API.";
    out.Passing = true;
  }
  return out;
}

}  // namespace kl
