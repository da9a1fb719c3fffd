// The frequent-buyer cards fly-out: the receipt customer's punch cards one at a time (program,
// card id, up to twelve punches, and either the card's recent purchases or the stocked items of
// the rewards it earned, with a button to claim or unclaim the reward), and the frequent-buyer
// failures of the receipt. Claims go through the receipt manager; the hub then asks the
// item-update plug-in to put the reward item on the receipt or take it off.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/customer_api.h"
#include "foundation/date_time.h"
#include "foundation/retail_pro_lookups.h"
#include "platform/host_adapter.h"
#include "platform/ui/window.h"
#include "ui/flyout_parts.h"
#include "ui/receipt_flyout_links.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;
class TKeltoReceiptFreqBuyerCard;
class TKeltoReceiptFreqBuyerCards;
class TKeltoReceiptFreqBuyerReward;

class TfrmReceiptCards : public ui::Window, public TReceiptFlyoutLinks {
 public:
  static constexpr int kMaxPunches = 12;

  struct TRecentPurchaseRow {
    std::string CardID, ItemCode, ItemDescription;
    TDateTime PurchaseDate = 0;
  };
  struct TRewardItemRow {
    std::string RewardID, KeltoItemID, ItemUPC, ItemDesc;
    bool Claimed = false;
    bool Available = false;
  };

  TfrmReceiptCards();
  ~TfrmReceiptCards() override;

  int CurrCard() const { return FCurrCard; }
  const std::vector<TRecentPurchaseRow>& RecentPurchases() const {
    return tblFreqBuyerRecentPurchases;
  }
  const std::vector<TRewardItemRow>& RewardItems() const { return tblFreqBuyerRewardItems; }

  void actClaimRewardExecute();
  void actUnclaimRewardExecute();
  void actPriorCardExecute();
  void actNextCardExecute();

 private:
  static void BuildControls(ui::Window& w);
  const bool FBuilt;  // the controls exist before the references below are bound

 public:
  flyout::TopBar TopBar;
  ui::Control& pgFreqBuyer;  // pages Cards, Messages
  ui::Control& pnlFreqBuyerCards;
  ui::Control& lblProgTitle;
  ui::Control& lblCardID;
  ui::Control& lblProgDescription;
  ui::Control& btnPriorCard;
  ui::Control& btnNextCard;
  ui::Control& btnClaim;
  ui::Control& pnlNoCards;
  ui::Control& pgcCardDetails;  // pages shtCardPurchases, shtCardRewards; tabs hidden
  ui::Control& lblPurchasesHdr;
  ui::Control& grdPurchases;
  ui::Control& lblRewardsHdr;
  ui::Control& lblNoRewards;
  ui::Control& grdRewardItems;
  ui::Control& grdFBFailures;
  ui::Control& bbnClose;
  ui::Control* punchCircle[kMaxPunches];
  ui::Control* punchLabel[kMaxPunches];

 private:
  void FormShow();
  void LoadCards();
  void ShowCard(int Index);
  void ShowPunches(const TKeltoReceiptFreqBuyerCard& Card);
  void ShowPurchases(const TKeltoReceiptFreqBuyerCard& Card);
  void ShowRewards(const TKeltoReceiptFreqBuyerCard& Card);
  void SetPriorNextEnabled();
  void SetClaimAction(bool Unclaim);
  bool Suspended() const;
  // The receipt's item line must not be half edited; false (after telling the cashier) if it is.
  bool ItemReadyForClaim();
  // The card shown and its reward of the selected row; nil when either is missing.
  TKeltoReceiptFreqBuyerReward* SelectedReward();
  void NotifyCustomerInfoChange();

  TKeltoReceiptFreqBuyerCards* FCards = nullptr;
  int FCurrCard = 0;
  TKeltoStatus FKeltoStatus;
  std::vector<TRecentPurchaseRow> tblFreqBuyerRecentPurchases;
  std::vector<TRewardItemRow> tblFreqBuyerRewardItems;
  std::vector<flyout::FailureRow> tblFBFailures;
};

void RegisterCardsFlyout();
void UnregisterCardsFlyout();

}  // namespace kl
