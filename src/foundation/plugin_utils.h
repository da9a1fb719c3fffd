// Item UPCs as the loyalty service knows them, and the host's discount reasons.
#pragma once

#include <string>

#include "platform/host_adapter.h"

namespace kl {

class TKeltoPluginUtils {
 public:
  // Pads a short UPC with leading zeros to the length, then cuts the first digit of a
  // 13-character result that starts with 0, each when its setting asks for it.
  static std::string FormatUPC(const std::string& UPC, int32_t RProItemUPCLength,
                               bool RProItemUPCPrependZeros, bool CutLeadZero);
  // The formatted UPC of a host item; empty when there is none.
  static std::string LookupItemUPC(THostAdapter* Adapter, int32_t RProItemUPCLength,
                                   bool RProItemUPCPrependZeros, bool RProItemUPCCutLeadZero,
                                   const std::string& ItemSID);
  // Whether a host inventory item has the UPC; answers are kept for the life of the process.
  static bool UPCExists(THostAdapter* AAdapter, const std::string& UPC, int32_t RProItemUPCLength,
                        bool RProItemUPCPrependZeros, bool RProItemUPCCutLeadZero);
  // The host id of the subsidiary's active discount reason of that name; empty when none.
  static std::string LookupDiscReasonID(THostAdapter* Adapter, int32_t SbsNo,
                                        const std::string& RProRewardItemDiscountType);
};

// Before a reward is put on the receipt the current item line must be at rest: an empty new
// line is dropped, a line being changed stops the claim with a notice.
bool PrepareItemForClaim(THostAdapter* adapter, int32_t item_handle);
bool PrepareItemForClaim(THostAdapter* adapter, int32_t item_handle, const std::string& notice);

}  // namespace kl
