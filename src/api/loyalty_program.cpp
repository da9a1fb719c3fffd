/*
 * Carries a request from its text to a loaded parser. SendAndLoad wraps SendRequest, which sees to
 * a token, sends through DoRequest and, when the token was refused, renews it and sends again; the
 * reply's data then passes from common_ to the parser. The outcome is kept in the last_ fields,
 * which the next request resets, so a caller has to read them before it calls again. Log lines are
 * written on the way, at debug level for a success and at normal level for a failure.
 */
#include "api/loyalty_program.h"

#include "api/api_log.h"

namespace kl {

TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram(TKeltoLoyaltyAPI* connection)
    : connection_(connection), common_(connection) {}

bool TKeltoLoyaltyAPILoyaltyProgram::SendAndLoad(const std::string& resource,
                                                 const std::string& params,
                                                 TKeltoLoyaltyAPIReturnData& parser) {
  // The reset has to come before sending: a parser that reads elements as they come is filled
  // while the request runs, and a later reset would lose them.
  parser.Initialize();
  parser.SaveReturnData(nullptr);
  common_.StreamReturnDataInto(parser.ReadsElementsAsTheyCome() ? &parser : nullptr);
  const bool sent = SendRequest(resource, params);
  // The parser belongs to the caller, so common_ must not hold its pointer once the request is
  // over, whichever way it ended.
  common_.StreamReturnDataInto(nullptr);
  if (!sent) {
    // Elements read from a refused reply are none of the results.
    parser.Initialize();
    // Data that came with a failure is saved with the parser but not loaded as results; the status
    // and error set by SendRequest stay.
    if (const JsonValue* data = common_.PeekReturnData()) parser.SaveReturnData(data);
    return false;
  }
  const JsonValue* data = common_.TryGetReturnData();
  // The service reported success but sent no data, so the stored status is replaced and the caller
  // sees a failure. last_kelto_status_ still holds the 100.
  if (data == nullptr) {
    last_main_status_ = mas_ParseError;
    last_error_ = "Kelto did not return any information.";
    // WriteCallLog gave this call debug lines only, as the request itself succeeded. They are
    // written again at normal level so that the failure can be read together with its request and
    // response.
    if (ApiLogIsNormal()) WriteSuccessLines(resource, params, logNORMAL);
    ApiLog(resource + "-RETURN DATA FAIL: " + last_error_, logNORMAL);
    return false;
  }
  if (parser.Load(*data)) {
    last_main_status_ = mas_Success;
    last_error_.clear();
    ApiLog(resource + "-LOAD DATA SUCCEEDED", logDEBUG);
    return true;
  }
  last_main_status_ = mas_ParseError;
  last_error_ = parser.LastError();
  if (ApiLogIsNormal()) WriteSuccessLines(resource, params, logNORMAL);
  ApiLog(resource + "-LOAD DATA FAIL: " + last_error_, logNORMAL);
  return false;
}

// Turns a reply that has already loaded into a failure by overwriting the status and error of
// SendAndLoad. It does not touch the parser, so the caller empties that itself. The result is
// always false, which lets a caller return it directly.
bool TKeltoLoyaltyAPILoyaltyProgram::RefuseReply(const std::string& resource,
                                                 const std::string& why) {
  last_main_status_ = mas_ParseError;
  last_error_ = "Kelto's reply was refused: " + why;
  ApiLog(resource + "-REPLY REFUSED: " + why, logNORMAL);
  return false;
}

// Sends the request at most twice. The second send needs both a status of 300 or 250 and a token
// fetched anew; after any other failure the outcome of the first send stands.
bool TKeltoLoyaltyAPILoyaltyProgram::SendRequest(const std::string& resource,
                                                 const std::string& params) {
  last_main_status_ = mas_Unknown;
  last_kelto_status_ = -1;
  last_error_.clear();
  last_detail_.clear();
  // A token failure returns before ProcessRequest runs, and the reply getters must not then show
  // the reply of an earlier call.
  common_.ForgetLastReply();
  if (connection_->NeedsSharedToken() && !FetchToken(resource, false)) return false;
  if (DoRequest(resource, params)) return true;
  int status = common_.KeltoStatus();
  // If the renewal fails, FetchToken has replaced the outcome of the refused request: a 300 ends
  // as mas_TokenError, or mas_NotSent when the token request was not sent, with last_kelto_status_
  // at -1.
  if ((status == 300 || status == 250) && FetchToken(resource, true)) {
    return DoRequest(resource, params);
  }
  return false;
}

// Copies the outcome out of common_ after a success and a failure alike, so a second send
// overwrites whatever the first one left in the last_ fields.
bool TKeltoLoyaltyAPILoyaltyProgram::DoRequest(const std::string& resource,
                                               const std::string& params) {
  bool ok = common_.ProcessRequest(resource, params);
  last_main_status_ = ToMainAPIStatus(common_.CommonAPIStatus());
  last_kelto_status_ = common_.KeltoStatus();
  last_error_ = common_.LastError();
  last_detail_ = common_.FailureDetail();
  WriteCallLog(resource, params);
  return ok;
}

bool TKeltoLoyaltyAPILoyaltyProgram::FetchToken(const std::string& resource, bool refused) {
  // A token request changes nothing in the service, so one whose reply was lost is asked once
  // more: the request that needed the token is not carried out without it. The second time the
  // connection holds no token, so nothing refused is withdrawn again.
  if (refused) {
    connection_->RenewShared();
  } else {
    connection_->ConnectShared();
  }
  if (connection_->LastStatus() != aas_Success && connection_->TokenFailureIsPassing()) {
    // The first attempt is logged before the second is made, because WriteTokenLog reads the
    // status and error from the connection, where only the latest attempt is kept.
    WriteTokenLog(resource);
    connection_->ConnectShared();
  }
  bool ok = connection_->LastStatus() == aas_Success;
  // Only a failure is stored here; after a success the request itself follows and DoRequest fills
  // these fields.
  if (!ok) {
    last_main_status_ = connection_->TokenNotSent() ? mas_NotSent : mas_TokenError;
    last_kelto_status_ = -1;
    last_error_ = connection_->LastError;
    last_detail_ = connection_->LastErrorDetail;
  }
  WriteTokenLog(resource);
  return ok;
}

void TKeltoLoyaltyAPILoyaltyProgram::WriteSuccessLines(const std::string& resource,
                                                       const std::string& params, TLogLevel level) {
  ApiLog(resource + "-CALL: " + params, level);
  ApiLogReply(resource + "-RESPONSE: ", common_.GetResponseContent(), level);
  ApiLog(resource + "-RESPONSE SUCCEEDED", level);
}

void TKeltoLoyaltyAPILoyaltyProgram::WriteCallLog(const std::string& resource,
                                                  const std::string& params) {
  const TCommonAPIStatus status = common_.CommonAPIStatus();
  if (status == cas_Success) return WriteSuccessLines(resource, params, logDEBUG);
  ApiLog(resource + "-CALL: " + params, logNORMAL);
  // These two outcomes are logged with the technical detail in brackets and without a response
  // line; the failures below log the reply's text first and then what was wrong with it.
  if (status == cas_SendError || status == cas_NotSent) {
    ApiLog(resource + "-CALL FAIL: " + common_.LastError() + " [" + common_.FailureDetail() + "]",
           logNORMAL);
    return;
  }
  ApiLogReply(resource + "-RESPONSE: ", common_.GetResponseContent(), logNORMAL);
  std::string line;
  switch (status) {
    case cas_KeltoStatusError:
      line = "-RESPONSE FAILED WITH STATUS CODE: " + std::to_string(common_.KeltoStatus());
      break;
    case cas_KeltoStatusNotIntegerError:
      line = "-RESPONSE HAS NON-INTEGER STATUS CODE";
      break;
    case cas_NoKeltoStatusError:
      line = "-RESPONSE DOES NOT HAVE A STATUS CODE";
      break;
    case cas_ParseError:
      line = "-RESPONSE COULD NOT BE PARSED: " + common_.LastError();
      break;
    default:
      line = "-RESPONSE HAS UNKNOWN ERROR: " + common_.LastError();
      break;
  }
  ApiLog(resource + line, logNORMAL);
}

void TKeltoLoyaltyAPILoyaltyProgram::WriteTokenLog(const std::string& resource) {
  const std::string& error = connection_->LastError;
  const bool shared = connection_->TokenShared();
  // A token another connection fetched cost no request of this call: nothing to tell but that.
  if (shared && connection_->LastStatus() == aas_Success) {
    return ApiLog(resource + "-TOKEN SHARED", logDEBUG);
  }
  const std::string call = resource + (shared ? "-TOKEN SHARED" : "-TOKEN CALL");
  switch (connection_->LastStatus()) {
    case aas_Success:
      ApiLog(call, logDEBUG);
      if (!ApiLogIsNormal()) {
        ApiLogReply(resource + "-TOKEN RESPONSE: ", connection_->LastResponse(), logDEBUG);
      }
      ApiLog(resource + "-TOKEN SUCCEEDED", logDEBUG);
      return;
    case aas_SendError:
      ApiLog(call, logNORMAL);
      ApiLog(resource + "-TOKEN FAIL: " + error + " [" + connection_->LastErrorDetail + "]",
             logNORMAL);
      return;
    case aas_ParseError:
      ApiLog(call, logNORMAL);
      ApiLogReply(resource + "-TOKEN RESPONSE: ", connection_->LastResponse(), logNORMAL);
      ApiLog(resource + "-TOKEN DATA FAIL: " + error, logNORMAL);
      return;
    case aas_Unknown:
      ApiLog(call, logNORMAL);
      ApiLog(resource + "-TOKEN CALL HAS UNKNOWN ERROR: " + error, logNORMAL);
      return;
  }
}

}  // namespace kl
