// The manufacturer offers fly-out: the offers programs the store takes part in with their
// descriptions, the offers rewards claimed on this receipt with their value, and the offers
// failures of the receipt. Offers rewards are claimed when their items are scanned; here the
// cashier can only unclaim one, through the receipt manager, after the hub has asked the
// item-update plug-in to take it off the receipt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/customer_api.h"
#include "foundation/date_time.h"
#include "foundation/retail_pro_lookups.h"
#include "platform/host_adapter.h"
#include "platform/ui/window.h"
#include "receipt/offers_types.h"
#include "ui/flyout_parts.h"
#include "ui/receipt_flyout_links.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;

class TfrmReceiptOffers : public ui::Window, public TReceiptFlyoutLinks {
 public:
  enum TPage { shtAllOffers, shtPendingOfferRewards, shtOfferMessages };

  struct TOfferRow {
    std::string ProgramID, ProgramTitle, MasterProgramID, MasterProgramTitle, ProgramLongDesc,
        ProgramImage;
    TDateTime ProgramStartDate = 0, ProgramEndDate = 0;
    std::string MfgID, MfgName;
  };
  struct TOfferRewardRow {
    std::string RewardID;
    int RewardType = ort_Unknown;
    bool AddressRequired = false, EmailRequired = false, IsRedeemed = false;
    std::string CardTitle, RewardValue;
  };

  TfrmReceiptOffers();
  ~TfrmReceiptOffers() override;

  const std::vector<TOfferRow>& AllOffers() const { return tblAllOffers; }
  const std::vector<TOfferRewardRow>& OfferRewards() const { return tblOfferRewards; }

  void btnUnclaimClick();

 private:
  static void BuildControls(ui::Window& w);
  const bool FBuilt;  // the controls exist before the references below are bound

 public:
  flyout::TopBar TopBar;
  ui::Control& pgcOffers;
  ui::Control& grdAllOffers;
  ui::Control& mmoOfferDesc;
  ui::Control& pnlNoOffers;
  ui::Control& dbgPendingRewards;
  ui::Control& dbgMessages;
  ui::Control& btnUnclaim;
  ui::Control& bbnClose;

 private:
  void FormShow();
  void LoadAllOffers();
  void LoadPendingRewards();
  void ShowOfferDesc();
  void PageChanged();
  bool Suspended() const;

  TKeltoStatus FKeltoStatus;
  std::vector<TOfferRow> tblAllOffers;
  std::vector<TOfferRewardRow> tblOfferRewards;
  std::vector<flyout::FailureRow> tblOfferFailures;
};

void RegisterOffersFlyout();
void UnregisterOffersFlyout();

}  // namespace kl
