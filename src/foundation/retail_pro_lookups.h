// Direct reads and writes of host data outside receipt events: business-object attributes as
// typed values, the host's stores and discount reasons, item UPCs, and the small status object
// multi-step helpers report into. Everything goes through the host adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_adapter.h"

namespace kl {

class TKeltoStatus {
 public:
  bool IsOkay = true;
  std::string ReportedBy;
  std::string ErrorHappenedIn;
  std::string ErrorMsg;

  void SetErrorValues(const std::string& AErrorHappenedIn, const std::string& AErrorMsg) {
    IsOkay = false;
    ErrorHappenedIn = AErrorHappenedIn;
    ErrorMsg = AErrorMsg;
  }
  void SetValues(bool AIsOkay, const std::string& AReportedBy, const std::string& AErrorHappenedIn,
                 const std::string& AErrorMsg) {
    IsOkay = AIsOkay;
    ReportedBy = AReportedBy;
    ErrorHappenedIn = AErrorHappenedIn;
    ErrorMsg = AErrorMsg;
  }
};

struct TSubsidiary {
  int32_t SbsNum = 0;
  std::string SbsName;
};

struct TStore {
  TSubsidiary Subsidiary;
  int32_t StoreNum = 0;
  std::string StoreName;
  std::string StoreCode;
};

inline constexpr int32_t kHostConnectFailed = -39;

// Without an adapter the database counts as not connected.
// -1 when connected (connecting with the module's plug-in database account when needed), else -39.
int32_t EnsureHostDBConnection(THostAdapter* adapter);
// Connects with the plug-in database account without asking first; true when connected.
bool ConnectHostDB(THostAdapter* adapter);

// False, with a log line naming who asked, when there is no adapter.
bool HaveAdapter(const THostAdapter* adapter, const std::string& who);

// Attribute readers; a missing adapter or a null value reads as empty or 0.
std::string ReadAttrText(THostAdapter* adapter, int32_t handle, const std::string& name);
int32_t ReadAttrInteger(THostAdapter* adapter, int32_t handle, const std::string& name);
int64_t ReadAttrNumber(THostAdapter* adapter, int32_t handle, const std::string& name);
// Numbers are taken as they are; a text is read with the format settings (0 when it is none).
double ReadAttrFloat(THostAdapter* adapter, int32_t handle, const std::string& name,
                     const TFormatSettings& format = TFormatSettings::System());

// The host's stores, for the configuration window; answers the host's code (-1 on success).
int32_t GetStoreList(THostAdapter* adapter, std::vector<TStore>* stores);
// Names of the active discount reasons of a subsidiary; -1 on success, -39 without connection.
int32_t GetDiscountReasonNames(THostAdapter* adapter, int32_t sbs_no,
                               std::vector<std::string>* names);

// Runs a query; the rows when the host answered -1 with an array, else nothing.
std::vector<std::vector<Variant>> QueryRows(THostAdapter* adapter, const std::string& sql,
                                            int32_t* exec_result = nullptr);

// Cashier notices of the foundation are shown by the window layer, which installs the handler
// when the module loads.
using TNoticeHandler = std::function<void(const std::string& text)>;
void SetInformationNoticeHandler(TNoticeHandler handler);
void ShowInformationNotice(const std::string& text);

}  // namespace kl
