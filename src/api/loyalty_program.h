// The base of the endpoint facades: takes the store account's token when the connection has
// none (or another connection replaced it), renews it once when the service reports it expired
// or invalid, writes the call log and hands "returnData" to a reply parser.
#pragma once

#include <string>

#include "api/connection.h"
#include "api/request_processor.h"
#include "api/return_data.h"
#include "foundation/plugin_logger.h"
#include "api/status_codes.h"

namespace kl {

class TKeltoLoyaltyAPILoyaltyProgram {
 public:
  explicit TKeltoLoyaltyAPILoyaltyProgram(TKeltoLoyaltyAPI* connection);
  virtual ~TKeltoLoyaltyAPILoyaltyProgram() = default;
  TKeltoLoyaltyAPILoyaltyProgram(const TKeltoLoyaltyAPILoyaltyProgram&) = delete;
  TKeltoLoyaltyAPILoyaltyProgram& operator=(const TKeltoLoyaltyAPILoyaltyProgram&) = delete;

  const std::string& GetJSONDataParamValue() const { return common_.GetJSONDataParamValue(); }
  std::string GetResponseJSONText() const { return common_.GetResponseJSONText(); }
  const std::string& GetResponseContent() const { return common_.GetResponseContent(); }

  TMainAPIStatus LastMainAPIStatus() const { return last_main_status_; }
  int LastKeltoStatus() const { return last_kelto_status_; }
  const std::string& LastError() const { return last_error_; }
  // The technical detail of a failure of the network (for the log); LastError says it plainly.
  const std::string& LastErrorDetail() const { return last_detail_; }
  // The last request got no reply within the time-out: it may still reach the service later,
  // so a balance read now cannot tell whether it was carried out.
  bool LastRequestTimedOut() const { return common_.TimedOut(); }

 protected:
  // Sends and, on success, loads "returnData" into the parser.
  bool SendAndLoad(const std::string& resource, const std::string& params,
                   TKeltoLoyaltyAPIReturnData& parser);
  // A successful reply that answers another question than the one asked (a customer's data for
  // another customer): refused as a broken reply, so nothing of it reaches a receipt.
  bool RefuseReply(const std::string& resource, const std::string& why);
  // Sends; success is the status 100 alone.
  bool SendRequest(const std::string& resource, const std::string& params);

  TKeltoLoyaltyAPI* connection() const { return connection_; }
  // For a facade whose results took the reply's records: nothing of the reply stays held.
  void ReleaseReply() { common_.ReleaseReply(); }

 private:
  bool DoRequest(const std::string& resource, const std::string& params);
  // Refused: the service refused the connection's token; otherwise it has none to use.
  bool FetchToken(const std::string& resource, bool refused);
  void WriteCallLog(const std::string& resource, const std::string& params);
  void WriteSuccessLines(const std::string& resource, const std::string& params, TLogLevel level);
  void WriteTokenLog(const std::string& resource);

  TKeltoLoyaltyAPI* connection_;
  TKeltoLoyaltyAPICommon common_;
  TMainAPIStatus last_main_status_ = mas_Unknown;
  int last_kelto_status_ = -1;
  std::string last_error_;
  std::string last_detail_;
};

}  // namespace kl
