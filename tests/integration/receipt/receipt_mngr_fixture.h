// One receipt's manager against loyalty-sim, with the process-wide store list it starts receipts
// in, and what the service holds of one receipt's activity.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "receipt/receipt_mngr.h"
#include "receipt_sim_fixture.h"

namespace kl::receipt_it {

// Demo customers of the simulator's fixture.
inline constexpr std::int64_t kAlice = 1001;  // 250 points, full address and e-mail
inline constexpr std::int64_t kBob = 1002;    // 40 points, FB1 card with 7 of 10 punches

// Formatted UPCs of the demo catalogue (13 digits, zeros prepended).
inline constexpr char kDogFood[] = "0012345678905";      // FB1, 10 punches earn a free good
inline constexpr char kPaperTowels[] = "4006381333931";  // OF-REB, 1.50 rebate per unit
inline constexpr char kCatFood[] = "0071234567898";      // OF-PUNCH: a punch on FB1 per unit
inline constexpr char kGiftMug[] = "0020000000015";      // PR-MUG, 100 points

// What the service holds for one receipt (by its POS transaction identifiers) and customer.
struct ReceiptInService {
  int punches = 0;
  int offer_units = 0;
  int most_punches_on_one_transaction = 0;
  int redeemed_rewards = 0;  // of the customer, redeemed at any time
  double points_balance = 0;
  int points_transactions = 0;
};

class ReceiptMngrSimTest : public ReceiptSimTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Store 001 with every program on and the loyalty discount reason set.
  static TKeltoLoyaltySettings AllPrograms();
  static TKeltoLoyaltyRetailProCustomer HostCustomer(std::int64_t id);

  // A new receipt in store 001 (InitReceipt) with a fresh receipt id.
  void StartReceipt(const TKeltoLoyaltySettings& settings = AllPrograms());
  // Assigns the host customer and loads it from the service; the receipt is then live.
  void AssignCustomer(std::int64_t id);
  ReceiptInService InService(std::int64_t customer_id);

  std::unique_ptr<TKeltoLoyaltyReceiptMngr> mngr;
  std::string receipt_sid;

 private:
  int receipts_ = 0;
};

}  // namespace kl::receipt_it
