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

std::optional<std::int64_t> AsInt64(const JsonValue* value) {
  if (value == nullptr || !(value->is_number() || value->is_string())) return std::nullopt;
  const std::string& text = value->text();
  std::int64_t out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

}  // namespace

TKeltoLoyaltyAPI::TKeltoLoyaltyAPI() : client_(std::make_unique<HttpClient>(ClientDefaults())) {
  token_request_.resource = "token";
  token_request_.query = {
      {"username", ""}, {"password", ""}, {"grant_type", "password"}, {"client_id", ""}};
  token_response_.content_type = "text/html";
}

TKeltoLoyaltyAPI::~TKeltoLoyaltyAPI() = default;

void TKeltoLoyaltyAPI::InitSettings(const TKeltoAPISettings* settings) {
  settings_ = settings;
  if (settings_ == nullptr) return;
  client_->SetBaseURL(settings_->APIBaseURL);
  client_->SetCABundle(settings_->CABundle);
  client_->SetTimeout(settings_->Timeout);
  client_->SetConnectTimeout(settings_->ConnectTimeout);
}

void TKeltoLoyaltyAPI::InitConnect() {
  last_status_ = aas_Unknown;
  token_failure_passing_ = false;
  token_not_sent_ = false;
  LastError.clear();
  LastErrorDetail.clear();
  LastResponse.clear();
  access_token_.clear();
  if (settings_ == nullptr) {
    throw EProgrammerNotFound("Did not create/assign FKeltoLoyaltySettings");
  }
  if (settings_->APIBaseURL.empty() || settings_->ClientID.empty() || settings_->Username.empty() ||
      settings_->Password.empty()) {
    throw EProgrammerNotFound("Invalid or missing API Connection settings.");
  }
  try {
    GetToken();
  } catch (const std::exception& e) {
    FailToken(kTextConnectionLost, e.what(), false);
  }
}

void TKeltoLoyaltyAPI::GetToken() {
  access_token_.clear();
  token_type_.clear();
  token_created_ = 0;
  token_expires_ = 0;
  token_request_.query[0].second = settings_->Username;
  token_request_.query[1].second = settings_->Password;
  token_request_.query[3].second = settings_->ClientID;
  TServiceReachability& reachability = TServiceReachability::Instance();
  if (reachability.IsUnreachable(client_->options().base_url)) {
    token_not_sent_ = true;
    return FailToken(kTextNotReachable,
                     "not sent: " + reachability.FailureDetail(client_->options().base_url), false);
  }
  try {
    token_response_ = client_->Get(token_request_);
  } catch (const EHttpUnreachable& e) {
    token_not_sent_ = true;
    reachability.ReportUnreachable(ReachabilitySettings(), e.what());
    return FailToken(kTextNotReachable, e.what(), false);
  } catch (const EHttpTimeout& e) {
    reachability.ReportUnreachable(ReachabilitySettings(), e.what());
    return FailToken(kTextNoAnswerInTime, e.what(), false);
  } catch (const EHttpServerError& e) {
    return FailToken(kTextServerTrouble, e.what(), true);
  } catch (const std::exception& e) {
    return FailToken(kTextConnectionLost, e.what(), true);
  }
  last_status_ = aas_ParseError;
  ReadToken(token_response_.body);
}

void TKeltoLoyaltyAPI::FailToken(const char* Text, const std::string& Detail, bool Passing) {
  last_status_ = aas_SendError;
  token_failure_passing_ = Passing;
  LastError = Text;
  LastErrorDetail = Detail;
}

TKeltoAPISettings TKeltoLoyaltyAPI::ReachabilitySettings() const {
  TKeltoAPISettings settings;
  if (settings_ != nullptr) settings = *settings_;
  // A check carries no credentials.
  settings.Username.clear();
  settings.Password.clear();
  const HttpClientOptions& options = client_->options();
  settings.APIBaseURL = options.base_url;
  settings.CABundle = options.ca_bundle;
  settings.ConnectTimeout = options.connect_timeout;
  return settings;
}

void TKeltoLoyaltyAPI::ReadToken(const std::string& body) {
  std::optional<JsonValue> reply = ParseJson(body);
  LastResponse = reply ? reply->Indented() : std::string();
  const JsonValue* root = reply ? &*reply : nullptr;
  const JsonValue* token = root ? root->Find("access_token") : nullptr;
  if (token != nullptr && token->is_string()) {
    access_token_ = token->text();
    const JsonValue* type = root->Find("token_type");
    if (type != nullptr && type->is_string()) token_type_ = type->text();
    std::optional<std::int64_t> created = AsInt64(root->Find("created"));
    std::optional<std::int64_t> expires = AsInt64(root->Find("expires"));
    token_created_ = created ? UnixToLocalDateTime(*created) : 0;
    // A lifetime means nothing without the moment it counts from.
    token_expires_ = created && expires ? UnixToLocalDateTime(*created + *expires) : 0;
    last_status_ = aas_Success;
    return;
  }
  const JsonValue* message = root ? root->Find("kelto_status_message") : nullptr;
  if (message != nullptr && message->is_string()) {
    LastError = message->text();
  } else {
    LastError = "Could not parse response from API.";
    token_failure_passing_ = true;
  }
}

}  // namespace kl
