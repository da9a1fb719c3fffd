#include "api/request_processor.h"

#include <charconv>

#include "api/service_reachability.h"

namespace kl {
namespace {

constexpr char kNoStatusMessage[] = "Kelto did not return a status message.";

// Accepts a null reply, so a body that was not JSON takes the same path as a reply lacking the
// member.
const JsonValue* Member(const JsonValue* reply, const char* name) {
  return reply == nullptr ? nullptr : reply->Find(name);
}

// The status value's text: a string's or number's own text, "true"/"false"/"null" otherwise.
std::string StatusText(const JsonValue& status) {
  // The text "100" and the number 100 give the same result here, so either form of status can
  // succeed.
  if (status.is_string() || status.is_number()) return status.text();
  return status.Compact();
}

std::optional<int> AsInt32(const std::string& text) {
  int out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be one int: "100" passes, while "100.0", " 100", "+100" and values too
  // large for int give no result.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// Frees the body's buffer too: a string assigned a short or empty one keeps its buffer, which
// after a store's catalogue is tens of MB.
void DropResponse(HttpResponse& response) {
  std::string().swap(response.body);
  response = HttpResponse{};
}

}  // namespace

TKeltoLoyaltyAPICommon::TKeltoLoyaltyAPICommon(TKeltoLoyaltyAPI* connection)
    : connection_(connection) {}

bool TKeltoLoyaltyAPICommon::ProcessRequest(const std::string& resource,
                                            const std::string& params_as_json) {
  PrepareRequest(resource);
  AddAuthorization();
  AddJSONData(params_as_json);
  if (!SendPrepared()) return false;
  reply_ = sink_ != nullptr ? ParseJsonStreamingMember(response_.body, "returnData", *sink_)
                            : ParseJson(response_.body);
  return ClassifyReply(reply_ ? &*reply_ : nullptr);
}

void TKeltoLoyaltyAPICommon::ForgetLastReply() {
  status_ = cas_Unknown;
  kelto_status_ = -1;
  last_error_.clear();
  timed_out_ = false;
  detail_.clear();
  reply_.reset();
  DropResponse(response_);
  json_data_.clear();
}

void TKeltoLoyaltyAPICommon::ReleaseReply() {
  reply_.reset();
  DropResponse(response_);
}

void TKeltoLoyaltyAPICommon::PrepareRequest(const std::string& resource) {
  ForgetLastReply();
  request_ = HttpRequest{};
  request_.resource = resource;
}

void TKeltoLoyaltyAPICommon::AddAuthorization() {
  request_.headers.emplace_back("Authorization",
                                connection_->APITokenType() + " " + connection_->APIAccessToken());
}

void TKeltoLoyaltyAPICommon::AddJSONData(const std::string& params_as_json) {
  json_data_ = params_as_json;
  // Empty text adds no query parameter, whereas an empty JSON object is still sent as "{}".
  if (!params_as_json.empty()) request_.query.emplace_back("jsonData", params_as_json);
}

// Failures of the network reach the cashier in plain words; the client's own text is kept for
// the log. A service found unreachable is not asked again until it answers a check.
bool TKeltoLoyaltyAPICommon::SendPrepared() {
  TServiceReachability& reachability = TServiceReachability::Instance();
  const std::string& url = connection_->KeltoLoyaltyRESTClient().options().base_url;
  if (reachability.IsUnreachable(url)) {
    detail_ = "not sent: " + reachability.FailureDetail(url);
    return Fail(cas_NotSent, -1, kTextNotReachable);
  }
  try {
    response_ = connection_->KeltoLoyaltyRESTClient().Get(request_);
    return true;
  } catch (const EHttpUnreachable& e) {
    detail_ = e.what();
    reachability.ReportUnreachable(connection_->ReachabilitySettings(), e.what());
    return Fail(cas_NotSent, -1, kTextNotReachable);
  } catch (const EHttpTimeout& e) {
    timed_out_ = true;
    detail_ = e.what();
    reachability.ReportUnreachable(connection_->ReachabilitySettings(), e.what());
    return Fail(cas_SendError, -1, kTextNoAnswerInTime);
  } catch (const EHttpServerError& e) {
    detail_ = e.what();
    return Fail(cas_SendError, -1, kTextServerTrouble);
  } catch (const std::exception& e) {
    detail_ = e.what();
    return Fail(cas_SendError, -1, kTextConnectionLost);
  }
}

bool TKeltoLoyaltyAPICommon::Fail(TCommonAPIStatus status, int kelto_status,
                                  const std::string& message) {
  status_ = status;
  kelto_status_ = kelto_status;
  last_error_ = message;
  return false;
}

bool TKeltoLoyaltyAPICommon::ClassifyReply(const JsonValue* reply) {
  const JsonValue* status = Member(reply, "kelto_status");
  const JsonValue* sent_message = Member(reply, "kelto_status_message");
  std::string message;
  // An empty message says nothing: a refusal must still read as one, in the table's words or
  // ours, never as an empty text a caller could take for success.
  if (sent_message != nullptr && sent_message->is_string() && !sent_message->text().empty()) {
    message = typos_.CorrectTypos(sent_message->text());
  } else if (status != nullptr) {
    message = TKeltoAPIStatusDictionary::StatusMessageFor(StatusText(*status));
  }
  if (message.empty()) message = kNoStatusMessage;
  if (status == nullptr) return Fail(cas_NoKeltoStatusError, -1, message);
  std::optional<int> code = AsInt32(StatusText(*status));
  if (!code) return Fail(cas_KeltoStatusNotIntegerError, -1, message);
  if (*code != 100) return Fail(cas_KeltoStatusError, *code, message);
  status_ = cas_Success;
  kelto_status_ = 100;
  last_error_.clear();
  return true;
}

const JsonValue* TKeltoLoyaltyAPICommon::PeekReturnData() const {
  return Member(reply_ ? &*reply_ : nullptr, "returnData");
}

const JsonValue* TKeltoLoyaltyAPICommon::TryGetReturnData() {
  const JsonValue* data = PeekReturnData();
  // Passes the current kelto_status_ on, so a reply with status 100 but no data ends as
  // cas_ParseError with KeltoStatus() still 100.
  if (data == nullptr) Fail(cas_ParseError, kelto_status_, "Kelto did not return any information.");
  return data;
}

}  // namespace kl
