// A store's settings record as the module reads it back from the host's plug-in data store:
// every stored text (the encrypted password included) through the settings' persistence and
// conversions; then what the module does with the settings (debug logging window, UPC
// formatting), and a save and load again, which must give the same settings. The data store is
// kept in memory.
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
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/kelto_data_store.h"
#include "foundation/plugin_store.h"
#include "foundation/plugin_utils.h"
#include "foundation/settings.h"
#include "platform/exception.h"
#include "platform/secret_box.h"
#include "silent_log.h"

namespace kl {
namespace {

constexpr char kSeparator = '\x1e';

template <class T>
std::string SectionOf() {
  return TKeltoDataStore::GetSectionName(T::Description(), T::Description().ClassName);
}

using fuzz::SilentLog;

// The host's plug-in data store, in memory: the vendors, datasets and records of one host. The
// host's own store answers each operation with a query through its adapter and converts every
// text to the host's code page and back, which would take most of each run.
struct Record {
  std::string sid;
  std::string value;
};
template <class T>
using ByName = std::map<std::string, T, std::less<>>;

struct Records {
  ByName<std::string> vendors;             // name -> SID
  ByName<ByName<std::string>> datasets;    // vendor SID, name -> SID
  ByName<ByName<ByName<Record>>> records;  // dataset SID, section, name
  int last_sid = 10;

  std::string NewSID() { return std::to_string(++last_sid); }
};

// What map holds under key, else nullptr.
template <class T>
T* Find(ByName<T>& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

class MemoryStore final : public TPluginStore {
 public:
  explicit MemoryStore(Records& records) : r_(records) {}

  std::string CreateVendor(const std::string& name) override {
    return r_.vendors[name] = r_.NewSID();
  }
  std::string FindVendor(const std::string& name) override { return Text(Find(r_.vendors, name)); }
  void DropVendor(const std::string& sid) override {
    std::erase_if(r_.vendors, [&](const auto& vendor) { return vendor.second == sid; });
    r_.datasets.erase(sid);
  }
  std::string CreateDataset(const std::string& vendor, const std::string& name) override {
    return r_.datasets[vendor][name] = r_.NewSID();
  }
  std::string FindDataset(const std::string& vendor, const std::string& name) override {
    ByName<std::string>* datasets = Find(r_.datasets, vendor);
    return Text(datasets != nullptr ? Find(*datasets, name) : nullptr);
  }
  void DropDataset(const std::string& sid) override {
    r_.records.erase(sid);
    for (auto& [vendor, datasets] : r_.datasets) {
      std::erase_if(datasets, [&](const auto& dataset) { return dataset.second == sid; });
    }
  }
  bool InsertOrUpdateRecord(const std::string& dataset, const std::string& section,
                            const std::string& name, const std::string& value) override {
    Record& record = r_.records[dataset][section][name];
    if (record.sid.empty()) record.sid = r_.NewSID();
    record.value = value;
    return true;
  }
  std::string FindRecord(const std::string& dataset, const std::string& section,
                         const std::string& name) override {
    auto* sections = Find(r_.records, dataset);
    auto* names = sections != nullptr ? Find(*sections, section) : nullptr;
    const Record* record = names != nullptr ? Find(*names, name) : nullptr;
    return record != nullptr ? record->value : std::string();
  }
  std::vector<std::string> GetAllRecordSIDs(const std::string& dataset) override {
    std::vector<std::string> sids;
    if (auto* sections = Find(r_.records, dataset)) {
      for (const auto& [section, names] : *sections) {
        for (const auto& [name, record] : names) sids.push_back(record.sid);
      }
    }
    return sids;
  }
  void DeleteRecord(const std::string& sid) override {
    for (auto& [dataset, sections] : r_.records) {
      for (auto& [section, names] : sections) {
        std::erase_if(names, [&](const auto& record) { return record.second.sid == sid; });
      }
    }
  }

 private:
  static std::string Text(const std::string* sid) { return sid != nullptr ? *sid : std::string(); }

  Records& r_;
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
  }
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
  static const std::string store_section = SectionOf<TKeltoLoyaltySettings>();
  static const std::string global_section = SectionOf<TKeltoLoyaltyGlobalSettings>();

  const std::string input(reinterpret_cast<const char*>(data), size);
  // A fresh host each run; a run frees all it allocates, so libFuzzer never looks for leaks.
  Records records;
  auto open = [&](const std::string& store_code) {
    return TKeltoDataStore(store_code, std::make_unique<MemoryStore>(records));
  };
  TKeltoDataStore store = open("001");
  TKeltoDataStore global_store = open("");
  size_t start = 0;
  for (size_t i = 0; i <= names.size() && start <= input.size(); ++i) {
    size_t end = input.find(kSeparator, start);
    if (end == std::string::npos) end = input.size();
    const std::string text = input.substr(start, end - start);
    if (!text.empty()) {
      TKeltoDataStore& into = i < names.size() ? store : global_store;
      into.DataStore().InsertOrUpdateRecord(into.DatasetSID(),
                                            i < names.size() ? store_section : global_section,
                                            i < names.size() ? names[i] : "DefaultStoreCode", text);
    }
    start = end + 1;
  }

  TKeltoLoyaltySettings loaded;
  store.Load(loaded);
  TKeltoLoyaltyGlobalSettings global;
  global_store.Load(global);
  Use(loaded);

  store.Save(loaded);
  TKeltoLoyaltySettings reloaded;
  open("001").Load(reloaded);
  // Saving what was read must lose or change nothing the module sees.
  if (Visible(reloaded) != Visible(loaded)) std::abort();
  return 0;
}
