// Sends one service request and classifies its reply envelope
// {"kelto_status":N,"kelto_status_message":"...","returnData":...}.
#pragma once

#include <optional>
#include <string>

#include "api/connection.h"
#include "api/json_value.h"
#include "api/status_codes.h"
#include "platform/http_client.h"

namespace kl {

class TKeltoLoyaltyAPICommon {
 public:
  explicit TKeltoLoyaltyAPICommon(TKeltoLoyaltyAPI* connection);

  // True only when the reply's status is 100.
  bool ProcessRequest(const std::string& resource, const std::string& params_as_json);
  // The reply's "returnData", valid until this object's next request; none (and a parse error)
  // when the reply has no such member.
  const JsonValue* TryGetReturnData();
  // "returnData" without changing the outcome; null when absent.
  const JsonValue* PeekReturnData() const;

  // Drops the last request's outcome, reply and "jsonData": a call that sends nothing must not
  // show the reply of the call before it.
  void ForgetLastReply();
  // Drops the reply (its body and its values) and keeps the outcome: for a reply already read
  // into records, which would otherwise stay held until the next request.
  void ReleaseReply();
  // Later replies hand the elements of a top-level "returnData" array to `sink` one by one as
  // they are read, instead of keeping them (null: keep them as usual).
  void StreamReturnDataInto(JsonElementSink* sink) { sink_ = sink; }

  // Sets the outcome from a reply value; none stands for a reply that was not JSON.
  bool ClassifyReply(const JsonValue* reply);

  const std::string& GetJSONDataParamValue() const { return json_data_; }
  std::string GetResponseJSONText() const { return reply_ ? reply_->Indented() : std::string(); }
  const std::string& GetResponseContent() const { return response_.body; }

  TCommonAPIStatus CommonAPIStatus() const { return status_; }
  int KeltoStatus() const { return kelto_status_; }
  const std::string& LastError() const { return last_error_; }
  // The last request got no reply within the time-out: it may still reach the service.
  bool TimedOut() const { return timed_out_; }
  // The technical detail of a failure of the network, for the log; LastError says it plainly.
  const std::string& FailureDetail() const { return detail_; }

 private:
  void PrepareRequest(const std::string& resource);
  void AddAuthorization();
  void AddJSONData(const std::string& params_as_json);
  bool SendPrepared();
  bool Fail(TCommonAPIStatus status, int kelto_status, const std::string& message);

  TKeltoLoyaltyAPI* connection_;
  HttpRequest request_;
  HttpResponse response_;
  std::optional<JsonValue> reply_;
  JsonElementSink* sink_ = nullptr;
  std::string json_data_;
  TKeltoAPIStatusMessageTypos typos_;
  TCommonAPIStatus status_ = cas_Unknown;
  bool timed_out_ = false;
  int kelto_status_ = -1;
  std::string last_error_;
  std::string detail_;
};

}  // namespace kl
