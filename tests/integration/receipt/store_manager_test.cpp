// Store managers across receipts: one catalogue and one set of program caches per store, kept
// until the store's service account changes.
#include <gtest/gtest.h>

#include "receipt_sim_fixture.h"

namespace kl::receipt_it {
namespace {

// Thirteen digits with both leading zeros, the form StoreSettings asks for: length 13, zeros
// prepended, none cut.
constexpr char kDogFood5[] = "0012345678905";

class StoreMngrTest : public ReceiptSimTest {};

TEST_F(StoreMngrTest, TwoReceiptsOfOneStoreShareItsCatalogue) {
  auto [first, first_cleared] = StartReceipt("001", StoreSettings());
  EXPECT_TRUE(first_cleared) << "a store met for the first time starts empty";
  ASSERT_NE(first->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  const long requests = RequestsOf("eligiblePurchaseItems");
  EXPECT_EQ(requests, 2);

  TKeltoLoyaltySettings again = StoreSettings();
  // A changed setting outside the service account: it must reach the manager without emptying the
  // catalogue.
  again.AutoReceiptMenu = false;
  auto [second, second_cleared] = StartReceipt("001", again);
  EXPECT_EQ(second, first);
  EXPECT_FALSE(second_cleared);
  EXPECT_TRUE(second->PurchasableItems().IsLoaded());
  EXPECT_NE(second->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests) << "no catalogue request";
  TKeltoLoyaltySettings taken;
  second->AssignTo(taken);
  EXPECT_FALSE(taken.AutoReceiptMenu) << "the new settings are kept";

  auto [other, other_cleared] = StartReceipt("1", StoreSettings("store1", "Demo1!"));
  EXPECT_NE(other, first) << "\"1\" is not \"001\"";
  EXPECT_TRUE(other_cleared);
  EXPECT_TRUE(other->PurchasableItems().IsLoaded());
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1);
}

TEST_F(StoreMngrTest, OnlyANewServiceAccountDropsTheCatalogueAndCaches) {
  TKeltoLoyaltyStoreMngr* store = StartReceipt("001", StoreSettings()).first;
  ASSERT_NE(store->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  // Gives the receipt cache something to lose: its count stays 1 while the account is kept and
  // drops to 0 with the new password.
  store->ReceiptFreqBuyerPrograms().Add(new TKeltoReceiptFreqBuyerProgram);
  const long requests = RequestsOf("eligiblePurchaseItems");

  // The user name differs in letter case only and still counts as the same account, unlike the
  // password below.
  EXPECT_FALSE(StartReceipt("001", StoreSettings("STORE001", "Demo001!")).second);
  EXPECT_TRUE(store->PurchasableItems().IsLoaded());
  EXPECT_EQ(store->FBPIPrograms().Count(), 1);
  EXPECT_EQ(store->ReceiptFreqBuyerPrograms().Count(), 1);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests);

  // A password differing in letter case only is another password: the catalogue reloads
  // through it, and the service refuses it.
  const long tokens = RequestsOf("token");
  EXPECT_TRUE(StartReceipt("001", StoreSettings("store001", "DEMO001!")).second);
  EXPECT_EQ(store->FBPIPrograms().Count(), 0);
  EXPECT_EQ(store->ReceiptFreqBuyerPrograms().Count(), 0);
  TKeltoPurchasableItems& refused = store->PurchasableItems();
  EXPECT_FALSE(refused.IsLoaded());
  EXPECT_EQ(refused.LastMainAPIStatus(), mas_TokenError);
  // One token request more, so the refused login is not tried again.
  EXPECT_EQ(RequestsOf("token"), tokens + 1);

  EXPECT_TRUE(StartReceipt("001", StoreSettings("store002", "Demo002!")).second);
  EXPECT_TRUE(store->PurchasableItems().IsLoaded()) << store->PurchasableItems().LastError();
  // The count was taken before the refused login, so a single extra request shows that the refused
  // attempt never got as far as asking for the catalogue.
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1);
}

TEST_F(StoreMngrTest, NewUPCFormattingReKeysTheCatalogueAndKeepsItsPrograms) {
  TKeltoLoyaltyStoreMngr* store = StartReceipt("001", StoreSettings()).first;
  ASSERT_NE(store->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  const long requests = RequestsOf("eligiblePurchaseItems");

  TKeltoLoyaltySettings cut = StoreSettings();
  // Cuts one zero, not both: 0012345678905 becomes 012345678905, which is the key looked up below.
  cut.RProItemUPCCutLeadingZero = true;
  EXPECT_FALSE(StartReceipt("001", cut).second) << "the same account";
  EXPECT_EQ(store->FBPIPrograms().Count(), 1);
  TKeltoPurchasableItems& items = store->PurchasableItems();
  // The new keys come from loading the catalogue again, which costs one request, although the
  // account and its programs are kept.
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1);
  EXPECT_EQ(items.GetByFormattedUPC(kDogFood5), nullptr);
  TKeltoPurchasableItem* dog = items.GetByFormattedUPC("012345678905");
  ASSERT_NE(dog, nullptr);
  // Compares addresses: the reloaded item must point at the program object the store already
  // holds. A second FB1 object would break this check, and the count of 1 below as well.
  EXPECT_EQ(dog->FreqBuyerPrograms.GetByIndex(0), store->FBPIPrograms().GetByProgramID("FB1"));
  EXPECT_EQ(store->FBPIPrograms().Count(), 1);
}

}  // namespace
}  // namespace kl::receipt_it
