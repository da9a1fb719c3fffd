// The customer-management window of the host's customer screen: the host customer beside the
// loyalty-service customer, without a receipt. It talks to the service through its own
// connection on the default store's settings; the side button that opens it keeps the host
// customer's loyalty id and opt status in step through the notifications below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/api_settings.h"
#include "api/connection.h"
#include "api/customer_api.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/settings.h"
#include "platform/ui/window.h"
#include "ui/contact_columns.h"
#include "ui/customer_search.h"

namespace kl {

// How one punch circle of a card shows.
enum class TPunch { Hidden, Numbered, Checked };
// The circles 1 to 12 of a card with RequiredCount purchases of which PurchaseCount are made.
std::array<TPunch, 12> CardPunches(int32_t RequiredCount, int32_t PurchaseCount);
// The circles as text, "(x)" for a checked one and "(n)" for a numbered one.
std::string PunchesText(const std::array<TPunch, 12>& Punches);

class TfrmKeltoLoyaltyCustMgr : public ui::Window, public TContactColumns {
 public:
  using TCustomerDetailsRec = TKeltoLoyaltyAPICustomer::TCustomerDetailsRec;
  using TNotify = std::function<void(TfrmKeltoLoyaltyCustMgr&)>;

  struct TFreqBuyerCard {
    std::string ProgramID, Programname, ProgramDescription, CardID, CardStatus;
    int32_t PurchaseCount = 0;
    int32_t RequiredCount = 0;
    TDateTime LastPurchase = 0;
    int32_t RewardCount = 0;
  };

  TfrmKeltoLoyaltyCustMgr();
  ~TfrmKeltoLoyaltyCustMgr() override;

  // Shows the window modally on the given store settings (kept, not owned).
  ui::ModalResult Execute(const TKeltoLoyaltySettings& Settings);

  const std::string& KeltoID() const { return FKeltoID; }
  TCustomerDetailsRec RProCustDetails;
  TOptStatus CustOptStatus = osOptUnknown;
  TNotify OnNextCustomer, OnPrevCustomer, OnNewKeltoID, OnCustOptOut;

  const std::vector<TFreqBuyerCard>& FreqBuyerCards() const { return FFreqBuyerCards; }

  // The actions the buttons carry.
  void actAddLinkCustExecute();
  void actUpdateCustExecute();
  void actOptOutCustExecute();
  void actResendWelcomeEmailExecute();
  void actPrevCustExecute();
  void actNextCustExecute();

  enum TPage { pgContact, pgFreqBuyer, pgPoints };

  ui::Control& lblCustName;
  ui::Control& lblKeltoID;
  ui::Control& lblKeltoIDValue;
  ui::Control& lblPoints;
  ui::Control& lblPointsValue;
  ui::Control& pnlTop;
  ui::Control& btnUpdateCust;
  ui::Control& btnResendWelcomeEmail;
  ui::Control& ctrlsFreqBuyerCards;
  ui::Control& btnFreqBuyerDetails;
  ui::Control& grdFreqBuyerPurchases;
  ui::Control& pnlNoFreqBuyer;
  ui::Control& grdPointsPurchases;
  ui::Control& pnlNoPoints;
  ui::Control& pgcKeltoCustMgmt;
  ui::Control& btnOK;
  ui::Control& btnPrev;
  ui::Control& btnNext;
  ui::Control& btnLink;
  ui::Control& pnlBottom;
  ui::Control& StatusBar;
  ui::Timer& tmrTempMessage;

 private:
  struct TPurchase {
    std::string CardID, ItemCode, ItemDescription;
    TDateTime PurchaseDate = 0;
  };

  void FormShow();
  void ShowHostFields();
  void RefreshByOptStatus();
  void LoadKeltoStatus();
  void FillCards(const TCustomerStatusResultRec& Status);
  void FillPoints(const TCustomerStatusResultRec& Status);
  void ClearKeltoFields();
  void SetKeltoFieldsVisible(bool Visible);
  void SetTabs(bool FreqBuyer, bool Points);
  void ShowPurchasesOfCurrCard();
  void CardClicked();
  void DetailsClicked();
  void PageChanged();
  void LinkClicked();
  void ShowTempMessage(const std::string& Msg);
  bool NamesGiven(const char* Message) const;
  bool KeltoRecordMatchesHost(const TCustomerStatusResultRec& Status) const;

  const TKeltoLoyaltySettings* FKeltoLoyaltySettings = nullptr;
  TKeltoAPISettings FAPISettings;
  std::unique_ptr<TKeltoLoyaltyAPI> FKeltoLoyaltyAPI;
  std::unique_ptr<TKeltoLoyaltyAPICustomer> FKeltoCustomer;
  TKeltoLoyaltyCustomerSearch FCustSearch;
  std::string FKeltoID;
  std::vector<TFreqBuyerCard> FFreqBuyerCards;
  std::vector<TPurchase> FFreqBuyerPurchases;  // newest first
  std::string FCurrFreqBuyerCardID;
};

}  // namespace kl
