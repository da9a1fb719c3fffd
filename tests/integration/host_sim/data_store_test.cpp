// The plug-in data store through the adapter: the host's error codes the module relies on, and
// what the PLUGIN_* views then show.
#include <gtest/gtest.h>

#include "host_error.h"
#include "test_host.h"

namespace hostsim::test {
namespace {

// Checks the vendor, dataset and record calls of the adapter, where a failure is read from
// Get_LastErrorCode afterwards. SetUp creates one vendor with one dataset, and their sids in
// vendor_ and dataset_ feed the inserts, drops and queries. Tests write through the DS calls and
// read back with SQL on the views, through First, which connects the same client before it
// queries. A later successful call sets the code back to 0, so it has to be read right after the
// call it belongs to.
class DataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = host_.Client(nullptr);
    vendor_ = client_->DSCreateVendor("KeltoLoyalty-001");
    dataset_ = client_->DSCreateDataset("KeltoStoreConfig", vendor_, "");
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs with an
    // empty sid.
    ASSERT_FALSE(vendor_.empty());
    ASSERT_FALSE(dataset_.empty());
  }
  std::string Insert(const std::string& section, const std::string& name,
                     const std::string& value) {
    kl::THostAdapter::DSRecord r;
    r.dataset_sid = dataset_;
    r.value = value;
    // Section and name are the first two lookup keys. Together they identify a record within the
    // dataset, and a second insert of the same pair is refused.
    r.lookup_key1 = kl::Variant(section.c_str());
    r.lookup_key2 = kl::Variant(name.c_str());
    r.lookup_key3 = kl::Variant::Null();
    r.content_ref_key1 = kl::Variant::Null();
    r.content_ref_key5 = kl::Variant::Null();
    return client_->DSInsertRecord(r);
  }
  // Column 1 of row 1 of the module's query, "" when there is none.
  std::string First(const std::string& sql) {
    client_->Connect("", "pluginuser", "retail");
    kl::Variant rows;
    EXPECT_EQ(-1, client_->ExecSQL(sql, &rows));
    // The result is an array of rows, each itself an array of columns, and both count from 1.
    const kl::Variant row = kl::ArrayElement(kl::VariantArray(rows.Get()), 1);
    return kl::VariantToText(kl::ArrayElement(kl::VariantArray(row.Get()), 1).Get());
  }

  TestHost host_;
  std::unique_ptr<kl::THostAdapter> client_;
  std::string vendor_, dataset_;
};

TEST_F(DataStoreTest, FailuresLeaveTheHostsErrorCodes) {
  struct Case {
    const char* what;
    std::function<void(kl::THostAdapter&)> call;
    int32_t code;
  };
  const std::string vendor = vendor_, dataset = dataset_;
  // A code does not name a single cause: 46 answers both a missing vendor and a dataset that
  // already exists. The last case succeeds right after a failure, which shows that success resets
  // the code to 0.
  const std::vector<Case> cases = {
      {"create an existing vendor", [&](auto& a) { a.DSCreateVendor("KeltoLoyalty-001"); }, 45},
      {"create a dataset for no vendor", [&](auto& a) { a.DSCreateDataset("X", "999", ""); }, 46},
      {"create an existing dataset",
       [&](auto& a) { a.DSCreateDataset("KeltoStoreConfig", vendor, ""); }, 46},
      {"find a missing dataset", [&](auto& a) { a.DSGetDatasetSid(vendor, "Nope"); }, 52},
      {"find a missing vendor", [&](auto& a) { a.DSGetVendorSID("Nobody"); }, 58},
      {"insert into no dataset",
       [&](auto& a) {
         kl::THostAdapter::DSRecord r;
         r.dataset_sid = "999";
         a.DSInsertRecord(r);
       },
       60},
      {"rename a missing dataset", [&](auto& a) { a.DSModifyDataset("999", "X", ""); }, 61},
      {"rename a missing vendor", [&](auto& a) { a.DSModifyVendor("999", "X"); }, 64},
      {"update a missing record", [&](auto& a) { a.DSUpdateRecord("999", "v"); }, 65},
      {"find the vendor", [&](auto& a) { a.DSGetVendorSID("KeltoLoyalty-001"); }, 0},
  };
  for (const Case& c : cases) {
    c.call(*client_);  // a data-store failure is an answer, never a failed call
    EXPECT_EQ(c.code, client_->Get_LastErrorCode()) << c.what;
  }
  // A failed lookup answers an empty sid, so callers can test the result as well as the code.
  EXPECT_EQ("", client_->DSGetVendorSID("Nobody"));
}

TEST_F(DataStoreTest, VendorsAreFoundByTheFirstTwentyCharacters) {
  // The name has 32 characters, and the lookup below passes just the first 20 of them.
  const std::string sid = client_->DSCreateVendor("A vendor name of thirty-two char");
  ASSERT_FALSE(sid.empty());
  EXPECT_EQ(sid, client_->DSGetVendorSID("A vendor name of thi"));
  // The comma operator drops the returned sid and reads the code after the call. No such vendor
  // exists yet, so 45 here means the name is too long: 41 characters are refused and 40 accepted.
  EXPECT_EQ(45, (client_->DSCreateVendor(std::string(41, 'v')), client_->Get_LastErrorCode()));
  EXPECT_FALSE(client_->DSCreateVendor(std::string(40, 'v')).empty());
}

TEST_F(DataStoreTest, RecordsShowInTheViewsTheModuleQueries) {
  // The apostrophes travel in the record and not in SQL text, so the value needs no escaping.
  const std::string rec = Insert("Settings", "StoreName", "O'Neil's");
  ASSERT_FALSE(rec.empty());
  // The refused insert does not overwrite: the query below still answers the first value.
  EXPECT_EQ(60, (Insert("Settings", "StoreName", "again"), client_->Get_LastErrorCode()));
  Insert("Settings", "Empty", "");

  const std::string q2 =
      "SELECT TO_CHAR(REC_SID) FROM PLUGIN_DATASET_INDEX_V WHERE DATASET_SID = '" + dataset_ + "'";
  EXPECT_EQ(rec, First(q2 + "  AND Lookup_Key1 = 'Settings'  AND Lookup_Key2 = 'StoreName'"));
  // The inner query finds the record's sid by its two keys in the index view, and the outer one
  // reads the value for that sid.
  const auto q4 = [&](const char* name) {
    return "SELECT REC_VALUE FROM PLUGIN_DATASET_RECORD_V WHERE REC_SID =   (SELECT REC_SID FROM "
           "PLUGIN_DATASET_INDEX_V WHERE DATASET_SID = '" +
           dataset_ + "'   AND Lookup_Key1 = 'Settings'   AND Lookup_Key2 = '" + name + "')";
  };
  EXPECT_EQ("O'Neil's", First(q4("StoreName")));
  EXPECT_EQ("", First(q4("Empty")));  // kept as null, as Oracle keeps an empty text

  // An update by sid leaves the lookup keys alone, so the same query finds the new value.
  client_->DSUpdateRecord(rec, "new");
  EXPECT_EQ(0, client_->Get_LastErrorCode());
  EXPECT_EQ("new", First(q4("StoreName")));
  EXPECT_EQ(dataset_,
            First("SELECT TO_CHAR(DATASET_SID) FROM PLUGIN_DATASET_V WHERE VENDOR_SID = '" +
                  vendor_ + "'"));
}

TEST_F(DataStoreTest, DroppingADatasetTakesItsRecords) {
  Insert("S", "A", "1");
  // The dataset still holds a record, so the drop is refused unless cascade is passed as true.
  client_->DSDropDataset(dataset_, false);
  EXPECT_EQ(kErrDSDropDataset, client_->Get_LastErrorCode());  // not without cascade
  client_->DSDropDataset(dataset_, true);
  EXPECT_EQ(0, client_->Get_LastErrorCode());
  EXPECT_EQ("", client_->DSGetDatasetSid(vendor_, "KeltoStoreConfig"));
  // Counts the entries of all datasets, so 0 shows that the cascade left nothing behind in the
  // index.
  EXPECT_EQ("0", First("SELECT TO_CHAR(COUNT(*)) FROM PLUGIN_DATASET_INDEX_V"));
  // The vendor is dropped last, once its dataset is gone.
  client_->DSDropVendor(vendor_);
  EXPECT_EQ(0, client_->Get_LastErrorCode());
}

}  // namespace
}  // namespace hostsim::test
