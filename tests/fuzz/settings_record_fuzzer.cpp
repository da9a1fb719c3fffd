// A store's settings record as the module reads it back from the host's plug-in data store:
// every stored text (the encrypted password included) through the host adapter's dispatch
// interface, the data store's queries and the settings' conversions; then what the module does
// with the settings (debug logging window, UPC formatting), and a save and load again, which
// must give the same settings.
//
// Input: the stored texts of the record's values, in the order of the settings' description
// followed by the module-wide default store code, separated by 0x1E. An empty text stands for a
// value that was never saved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kelto_data_store.h"
#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "foundation/settings.h"
#include "platform/exception.h"
#include "platform/secret_box.h"
#include "platform/text.h"

namespace kl {
namespace {

constexpr char kSeparator = '\x1e';

class SilentLog : public TKeltoLoyaltyPluginLogger {
 public:
  SilentLog() { LogLevel = logDEBUG; }
  void Add(const std::string&, TLogLevel) override {}
};

// The quoted text after `key = '` in a query; the names the module queries hold no quotes.
std::string QuotedAfter(const std::string& sql, const std::string& key) {
  const size_t at = sql.find(key + " = '");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 4;
  return sql.substr(start, sql.find('\'', start) - start);
}

// A host whose plug-in data store holds one dataset: records by value name. Record SIDs are the
// value names, so an update lands on the record it was meant for. The adapter is called
// directly: reaching it by name would spend most of each run converting the module's SQL texts.
class DataStoreHost final : public THostAdapter {
 public:
  std::map<std::string, std::string> records;

  bool Get_Connected() override { return true; }
  bool Connect(const std::string&, const std::string&, const std::string&) override { return true; }
  int32_t ExecSQL(const std::string& sql, Variant* rows) override {
    *rows = Rows(sql);
    return kHostSuccess;
  }
  std::string DSCreateVendor(const std::string&) override { return "11"; }
  std::string DSGetVendorSID(const std::string&) override { return "11"; }
  std::string DSCreateDataset(const std::string&, const std::string&, const std::string&) override {
    return "12";
  }
  std::string DSGetDatasetSid(const std::string&, const std::string&) override { return "12"; }
  std::string DSInsertRecord(const DSRecord& record) override {
    const std::string name = VariantToText(record.lookup_key2.Get());
    records[name] = record.value;
    return name;
  }
  void DSUpdateRecord(const std::string& sid, const std::string& value) override {
    records[sid] = value;
  }
  int32_t Get_LastErrorCode() override { return 0; }
  std::string Get_LastErrorMessage() override { return {}; }

  // Nothing else is called on the way to the data store.
  int32_t GetHandleForRootBO(int32_t) override { return kHostSuccess; }
  int32_t GetReferenceBOForAttribute(int32_t, const std::string&) override { return kHostSuccess; }
  int32_t BOGetUniqueId(int32_t) override { return kHostSuccess; }
  int32_t CreateBOByID(int32_t) override { return kHostSuccess; }
  int32_t BOGetState(int32_t) override { return kHostSuccess; }
  int32_t BOFirst(int32_t) override { return kHostSuccess; }
  int32_t BONext(int32_t) override { return kHostSuccess; }
  int32_t BOPrior(int32_t) override { return kHostSuccess; }
  int32_t BOLast(int32_t) override { return kHostSuccess; }
  bool Eof(int32_t) override { return false; }
  bool Bof(int32_t) override { return false; }
  bool BOIsEmpty(int32_t) override { return false; }
  int32_t BOGetPosition(int32_t) override { return kHostSuccess; }
  int32_t BOLocatePosition(int32_t) override { return kHostSuccess; }
  int32_t BODisableDataSetControls(int32_t, bool) override { return kHostSuccess; }
  int32_t BOEnableDataSetControls(int32_t) override { return kHostSuccess; }
  Variant BOGetAttributeValueByName(int32_t, const std::string&) override { return {}; }
  int32_t BOSetAttributeValueByName(int32_t, const std::string&, const Variant&) override {
    return kHostSuccess;
  }
  int32_t BOIncludeAttrForced(int32_t, const std::string&, bool) override { return kHostSuccess; }
  int32_t BOEdit(int32_t) override { return kHostSuccess; }
  int32_t BOInsert(int32_t) override { return kHostSuccess; }
  int32_t BOPost(int32_t) override { return kHostSuccess; }
  int32_t BOCancel(int32_t) override { return kHostSuccess; }
  int32_t BODelete(int32_t) override { return kHostSuccess; }
  int32_t BOExecuteMethod(int32_t, const std::string&, const Variant&, const Variant&) override {
    return kHostSuccess;
  }
  int32_t BOSetFilterAttr(int32_t, const std::string&, const Variant&, int32_t, bool,
                          bool) override {
    return kHostSuccess;
  }
  int32_t BOOpen(int32_t) override { return kHostSuccess; }
  bool BOLocateByAttributes(int32_t, const Variant&, const Variant&) override { return false; }
  int32_t BOUpdateListDataSet(int32_t, bool, bool) override { return kHostSuccess; }
  int32_t BOUpdateInstanceDataSet(int32_t, bool, bool) override { return kHostSuccess; }
  int32_t BORefreshRecord(int32_t, bool, bool) override { return kHostSuccess; }
  int32_t BOClose(int32_t) override { return kHostSuccess; }
  void DSModifyVendor(const std::string&, const std::string&) override {}
  void DSDropVendor(const std::string&) override {}
  void DSModifyDataset(const std::string&, const std::string&, const std::string&) override {}
  void DSDropDataset(const std::string&, bool) override {}
  void DSDeleteDatasetData(const std::string&) override {}
  void DSDeleteRecord(const std::string&) override {}

 private:
  // One row of one column per record found: its value, or for the record SID query its name.
  Variant Rows(const std::string& sql) const {
    const std::string value_name = QuotedAfter(sql, "Lookup_Key2");
    std::vector<Variant> rows;
    const auto it = records.find(value_name);
    if (it != records.end()) {
      const std::string cell = sql.find("REC_VALUE") != std::string::npos ? it->second : it->first;
      rows.push_back(Variant::FromArray(MakeVariantArray({Variant(cell)}), VT_VARIANT));
    }
    return Variant::FromArray(MakeVariantArray(rows), VT_VARIANT);
  }
};

// The stored names of the record's values, in the description's order.
std::vector<std::string> StoredNames() {
  std::vector<std::string> names;
  for (const auto& p : TKeltoLoyaltySettings::Description().Properties) {
    if (!p.Annotations.Ignore) {
      names.push_back(TKeltoDataStore::GetPropertyName(p.Annotations, p.Name));
    }
  }
  return names;
}

// Every value the module can see, the password as read rather than as it would be stored.
std::vector<std::string> Visible(const TKeltoLoyaltySettings& s) {
  std::vector<std::string> out;
  for (const auto& p : TKeltoLoyaltySettings::Description().Properties) {
    if (!p.Annotations.Ignore && p.Name != "EncryptedPassword") {
      out.push_back(TKeltoDataStore::GetValue(p.Read(s)));
    }
  }
  out.push_back(s.Password());
  out.push_back(s.PasswordUnreadable() ? "unreadable" : "readable");
  return out;
}

struct Fixture {
  Fixture() {
    char folder[] = "/tmp/kl-fuzz-settings-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    const std::string key_file = std::string(folder) + "/settings.key";
    std::ofstream(key_file, std::ios::binary) << std::string(kSecretKeySize, 'k');
    setenv("KL_SECRET_KEY_FILE", key_file.c_str(), 1);
    std::atexit([] {
      const std::string file = std::getenv("KL_SECRET_KEY_FILE");
      std::remove(file.c_str());
      std::remove(file.substr(0, file.rfind('/')).c_str());
    });
    adapter = std::make_shared<DataStoreHost>();
    host = adapter.get();
  }
  std::shared_ptr<DataStoreHost> adapter;
  DataStoreHost* host;
  SilentLog log;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void Use(const TKeltoLoyaltySettings& s) {
  s.DebugLogging();
  s.DebugStartedDate();
  for (const char* upc : {"012345678905", "4006381333931", "725272730706", "7", ""}) {
    TKeltoPluginUtils::FormatUPC(upc, s.RProItemUPCLength, s.RProItemUPCPrependZeros,
                                 s.RProItemUPCCutLeadingZero);
  }
}

// Seeds: the demo store's record with its password encrypted under the harness's key, the
// same with the password in the clear, and one the key cannot open.
void WriteSeeds(const std::string& folder) {
  const std::vector<std::string> names = StoredNames();
  std::map<std::string, std::string> demo = {{"StoreEnabled", "True"},
                                             {"Username", "store001"},
                                             {"DebugStartedDateStr", "2026-12-01-09-30"},
                                             {"AutoReceiptMenu", "True"},
                                             {"AutoLinkCustomers", "False"},
                                             {"RProCustCityField", "Address 4"},
                                             {"RProCustStField", "Address 5"},
                                             {"RProCustFoneField", "Phone 1"},
                                             {"RProRewardItemDiscountType", "Kelto Reward"},
                                             {"RProDiscountReasonID", "5"},
                                             {"RProItemUPCLength", "13"},
                                             {"RProUPCLeadZeros", "True"},
                                             {"RProUPCCutLeadZeros", "False"},
                                             {"FrequentBuyerEnabled", "True"},
                                             {"OffersEnabled", "True"},
                                             {"PointsEnabled", "True"},
                                             {"CouponEnabled", "False"},
                                             {"PointsItemSID", "1234567890"},
                                             {"PointsItemDesc", "Kelto Points"}};
  auto write = [&](const std::string& file, std::map<std::string, std::string> values,
                   const std::string& default_store) {
    std::string text;
    for (const std::string& name : names) text += values[name] + kSeparator;
    text += default_store;
    std::ofstream(folder + "/" + file, std::ios::binary) << text;
  };
  auto encrypted = demo;
  encrypted["EncryptedPassword"] =
      kEncryptedPasswordPrefix + Base64Encode(SealSecret(LoadOrCreateSecretKey(), "Demo001!",
                                                         "KeltoLoyalty.EncryptedPassword"));
  write("demo-store", encrypted, "001");
  auto clear = demo;
  clear["EncryptedPassword"] = "Demo001!";
  write("clear-password", clear, "");
  auto foreign = demo;
  foreign["EncryptedPassword"] = kEncryptedPasswordPrefix + Base64Encode(Bytes(40, 7));
  write("foreign-key", foreign, "002");
  write("never-saved", {}, "");
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kl::TheFixture();
  if (const char* folder = std::getenv("KL_FUZZ_SEED_DIR")) {
    kl::WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  Fixture& f = TheFixture();
  KeltoLoyaltyLog = &f.log;
  static const std::vector<std::string> names = StoredNames();

  const std::string input(reinterpret_cast<const char*>(data), size);
  f.host->records.clear();
  size_t start = 0;
  for (size_t i = 0; i <= names.size() && start <= input.size(); ++i) {
    size_t end = input.find(kSeparator, start);
    if (end == std::string::npos) end = input.size();
    const std::string text = input.substr(start, end - start);
    if (!text.empty()) f.host->records[i < names.size() ? names[i] : "DefaultStoreCode"] = text;
    start = end + 1;
  }

  TKeltoLoyaltySettings loaded;
  TKeltoDataStore store(f.adapter, "001");
  store.Load(loaded);
  TKeltoLoyaltyGlobalSettings global;
  TKeltoDataStore::QuickLoad(global, f.adapter, "");
  Use(loaded);

  store.Save(loaded);
  TKeltoLoyaltySettings reloaded;
  TKeltoDataStore(f.adapter, "001").Load(reloaded);
  // Saving what was read must lose or change nothing the module sees.
  if (Visible(reloaded) != Visible(loaded)) std::abort();
  return 0;
}
