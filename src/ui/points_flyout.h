// The points fly-out: the points rewards the receipt's customer can choose from, with claim and
// unclaim; the customer's points activity; and a page to add or subtract points by hand. A claim
// marks the reward claimed in the receipt's points model and asks the item-update plug-in,
// through the hub, to put the free item, rebate or discount on the receipt; the points are
// redeemed when the receipt is saved.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/customer_api.h"
#include "foundation/date_time.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"
#include "platform/host_adapter.h"
#include "platform/ui/window.h"
#include "ui/flyout_parts.h"
#include "ui/receipt_flyout_links.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;

class TfrmReceiptPoints : public ui::Window, public TReceiptFlyoutLinks {
 public:
  enum TPage { tsRewardOptions, tsLoyaltyActivity, tsAdjustPoints };

  struct TPointsRewardRow {
    std::string TransID, Title, RewardType;
    double PointsRequired = 0;
    std::string RewardValue;
    bool Claimed = false;
    std::string TypeDesc;
  };
  struct TPointsTransRow {
    std::string TransID, Description;
    TDateTime TransDate = 0;
    double Qty = 0, Total = 0;
  };

  TfrmReceiptPoints();
  ~TfrmReceiptPoints() override;

  // The receipt menu's settings (not owned): the adjustments and refreshes connect with them.
  const TKeltoLoyaltySettings* KeltoSettings = nullptr;
  // Called after the balance label changed; the menu rewrites its points caption.
  std::function<void()> OnPointsUpdate;

  const std::vector<TPointsRewardRow>& PointsRewards() const { return tblPointsRewards; }
  const std::vector<TPointsTransRow>& PointsTrans() const { return tblPointsTrans; }

  void actClaimPointsRewardExecute();
  void actUnclaimPointsRewardExecute();
  void actAdjustLoyaltyPointsUpExecute() { AdjustPoints(+1); }
  void actAdjustLoyaltyPointsDownExecute() { AdjustPoints(-1); }

 private:
  static void BuildControls(ui::Window& w);
  const bool FBuilt;  // the controls exist before the references below are bound

 public:
  flyout::TopBar TopBar;
  ui::Control& pgcPointsMgr;
  ui::Control& grdPointsRewards;
  ui::Control& pnlClaimUnclaim;
  ui::Control& btnClaim;
  ui::Control& btnUnclaim;
  ui::Control& grdPointsTransactions;
  ui::Control& lblCurrPtsBalance;
  ui::Control& lblPointsAdjust;
  ui::Control& edtPointsAdjust;
  ui::Control& btnAddPoints;
  ui::Control& btnRemovePoints;
  ui::Control& StatusBarPoints;
  ui::Control& bbnClose;

 private:
  void FormShow();
  void ShowBalance();
  void LoadActivity();
  void LoadRewards();
  void SetButtonState();
  void AdjustPoints(int Sign);
  // The selected reward row; nil when there is none.
  const TPointsRewardRow* CurrentRow() const;
  bool Suspended() const;
  bool ItemReadyForClaim();
  void NotifyCustomerInfoChange();

  TKeltoStatus FKeltoStatus;
  std::vector<TPointsRewardRow> tblPointsRewards;
  std::vector<TPointsTransRow> tblPointsTrans;
};

// The text a reward type is listed with ("Free Item", "Rebate", "Discount", or the type itself).
std::string PointsRewardTypeDesc(const std::string& RewardType);

void RegisterPointsFlyout();
void UnregisterPointsFlyout();

}  // namespace kl
