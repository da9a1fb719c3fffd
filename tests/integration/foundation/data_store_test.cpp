// The plug-in data store over host-sim: names, quoting, records and the connection checks.
#include <gtest/gtest.h>

#include "foundation/plugin_data_store.h"
#include "host_sim/test_host.h"

namespace kl {
namespace {

class PluginDataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the connection must exist before the vendor is created, and the dataset
    // is created under the vendor's identifier.
    store_ = TPluginDataStore::CreateAndConnect(host_.Client(nullptr));
    vendor_ = store_->CreateVendor("KeltoLoyalty-001");
    dataset_ = store_->CreateDataset(vendor_, "KeltoStoreConfig");
    // A fatal failure in SetUp keeps the test body from running, so no test works with empty
    // identifiers.
    ASSERT_FALSE(vendor_.empty());
    ASSERT_FALSE(dataset_.empty());
  }

  // Members are destroyed in reverse order, so the store goes before the host it was connected
  // through.
  hostsim::test::TestHost host_;
  std::unique_ptr<TPluginDataStore> store_;
  std::string vendor_, dataset_;
};

TEST_F(PluginDataStoreTest, NamesUpToFortyCharactersAreAccepted) {
  // Forty is the longest accepted length and forty-one the shortest refused, so the pair pins the
  // limit exactly.
  const std::string forty(40, 'v'), forty_one(41, 'v');
  EXPECT_FALSE(store_->CreateVendor(forty).empty());
  EXPECT_FALSE(store_->CreateDataset(vendor_, std::string(40, 'd')).empty());
  // Wrapping the lambdas in std::function gives them one type, which the braced list needs. All
  // three operations must raise the same text, also where a dataset name is too long.
  for (auto create : {std::function<void()>([&] { store_->CreateVendor(forty_one); }),
                      std::function<void()>([&] { store_->CreateDataset(vendor_, forty_one); }),
                      std::function<void()>([&] { store_->ModifyDataset(dataset_, forty_one); })}) {
    try {
      create();
      ADD_FAILURE() << "a 41-character name was accepted";
    } catch (const EProgrammerNotFound& e) {
      EXPECT_STREQ(e.what(), "NewVendorName has a maximum length of 40 characters.");
    }
  }
}

TEST_F(PluginDataStoreTest, VendorsAreFoundByTheirFirstTwentyCharacters) {
  const std::string sid = store_->CreateVendor("KeltoLoyalty-Longname");  // 21 characters
  ASSERT_FALSE(sid.empty());
  // Both names begin with the twenty characters "KeltoLoyalty-Longnam", so the longer one finds
  // the same vendor. "KeltoLoyalty-Other" already differs at the fourteenth character.
  EXPECT_EQ(store_->FindVendor("KeltoLoyalty-LongnameAndMore"), sid);
  EXPECT_EQ(store_->FindVendor("KeltoLoyalty-Other"), "");
  EXPECT_EQ(store_->FindDataset(vendor_, "NoSuchDataset"), "");
  EXPECT_EQ(store_->FindDataset(vendor_, "KeltoStoreConfig"), dataset_);
}

TEST_F(PluginDataStoreTest, QuotesInValuesAndKeysAreSentSafely) {
  for (const std::string value : {"O'Neil", "'; DROP TABLE X; --", "Caf\xC3\xA9"}) {
    // Each text serves as record name and as value, so one pass covers quotes and UTF-8 bytes in
    // both places, with a quoted section name besides.
    ASSERT_TRUE(store_->InsertOrUpdateRecord(dataset_, "Sec'tion", value, value)) << value;
    EXPECT_EQ(store_->FindRecord(dataset_, "Sec'tion", value), value);
  }
  EXPECT_EQ(store_->GetAllRecordSIDs(dataset_).size(), 3u);
}

TEST_F(PluginDataStoreTest, InsertOrUpdateKeepsOneRecordPerKey) {
  ASSERT_TRUE(store_->InsertOrUpdateRecord(dataset_, "S", "Name", "first"));
  const std::string sid = store_->FindRecordSID(dataset_, "S", "Name");
  ASSERT_TRUE(store_->InsertOrUpdateRecord(dataset_, "S", "Name", "second"));
  // An unchanged identifier shows that the second call updated the record in place and did not
  // delete and insert it anew.
  EXPECT_EQ(store_->FindRecordSID(dataset_, "S", "Name"), sid);
  EXPECT_EQ(store_->FindRecord(dataset_, "S", "Name"), "second");
  EXPECT_EQ(store_->GetAllRecordSIDs(dataset_).size(), 1u);
  // UpdateRecord does not create: a missing key gives false, and no record appears.
  EXPECT_FALSE(store_->UpdateRecord(dataset_, "S", "Missing", "x"));
  // An empty stored value reads as a missing record does.
  ASSERT_TRUE(store_->UpdateRecord(sid, ""));
  EXPECT_EQ(store_->FindRecord(dataset_, "S", "Name"), "");
}

TEST_F(PluginDataStoreTest, DroppingDatasetsAndVendors) {
  store_->InsertRecord(dataset_, "S", "A", "1");
  const std::string empty = store_->CreateDataset(vendor_, "Empty");
  store_->DropDataset(empty);
  EXPECT_EQ(store_->FindDataset(vendor_, "Empty"), "");
  // Dropping one dataset leaves its sibling from SetUp in place.
  EXPECT_EQ(store_->GetAllDatasetSIDs(vendor_), std::vector<std::string>{dataset_});
  store_->DeleteVendorAndAllDatasets(vendor_);
  EXPECT_EQ(store_->FindVendor("KeltoLoyalty-001"), "");
  // Deleting the vendor takes the records along, so even the old dataset identifier finds nothing.
  EXPECT_EQ(store_->FindRecord(dataset_, "S", "A"), "");
}

TEST(PluginDataStoreConnection, OperationsThatNeedTheDatabaseRaiseWhenNotConnected) {
  hostsim::test::TestHost host;
  TPluginDataStore store(host.Client(nullptr));  // never connected
  try {
    // A missing record reads as an empty string, so a missing connection has to raise or the two
    // could not be told apart.
    store.FindRecord("1", "S", "A");
    ADD_FAILURE() << "no error";
  } catch (const EProgrammerNotFound& e) {
    EXPECT_STREQ(e.what(), "Plugin Adapter not assigned or not connected to Retail Pro database.");
  }
  // The constructor accepts a null adapter; the error comes with the first operation.
  TPluginDataStore without_adapter(nullptr);
  EXPECT_THROW(without_adapter.DropVendor("1"), EProgrammerNotFound);
}

}  // namespace
}  // namespace kl
