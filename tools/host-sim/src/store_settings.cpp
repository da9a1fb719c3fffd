/*
 * Applies settings given as JSON to stores, one store at a time. For each, GiveStore checks that
 * the host knows the store, loads its current settings, lays the given members over them, saves,
 * then loads everything again into a fresh object and compares the two. Property names, value
 * kinds and writers come from the settings class's own description, so no list of members is kept
 * here. The password takes its own path around the ordinary save, and the default store is a
 * separate write to the global settings. A problem is thrown as an exception and ends the whole
 * run.
 */
#include "store_settings.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/kelto_data_store.h"
#include "foundation/settings.h"
#include "platform/host_adapter.h"

namespace hostsim {
namespace {

using kl::TKeltoLoyaltySettings;
using nlohmann::json;
using Property = kl::TPropertyDescription<TKeltoLoyaltySettings>;

// The module's late-bound view of a fresh adapter of this host, connected with the host's
// plug-in account.
std::shared_ptr<kl::THostAdapter> ModuleView(AdapterHost& host) {
  auto* adapter = new PluginAdapter(host, nullptr);
  kl::ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(adapter), false);
  std::shared_ptr<kl::THostAdapter> view = kl::MakeDispatchHostAdapter(dispatch.Get());
  view->Connect("", host.Account().user, host.Account().password);
  return view;
}

// The match is exact, including letter case. The pointer leads into the description's own list,
// and null means no such property, which GiveStore turns into its "unknown" error.
const Property* FindProperty(const std::string& name) {
  for (const Property& p : TKeltoLoyaltySettings::Description().Properties) {
    if (p.Name == name) return &p;
  }
  return nullptr;
}

// Lists what the error message for an unknown member offers. "Default" is put in by hand because
// GiveStore handles it itself; properties without a writer are left out, since GiveStore refuses
// those too.
std::string KnownMembers() {
  std::string names = "\"Default\"";
  for (const Property& p : TKeltoLoyaltySettings::Description().Properties) {
    if (p.Write) names += ", \"" + std::string(p.Name) + "\"";
  }
  return names;
}

// Converts one JSON value to the kind the property declares. A mismatch leaves the switch by break
// and reaches the throw at the end. A Float also takes a whole number, so 5 becomes 5.0, while a
// String given 123 becomes "123" but refuses 12.5 and true.
kl::TPropertyValue ValueOf(const Property& p, const json& value, const std::string& where) {
  switch (p.Kind) {
    case kl::TValueKind::Boolean:
      if (value.is_boolean()) return value.get<bool>();
      break;
    case kl::TValueKind::Integer:
      if (value.is_number_integer()) return value.get<int32_t>();
      break;
    case kl::TValueKind::Int64:
      if (value.is_number_integer()) return value.get<int64_t>();
      break;
    case kl::TValueKind::Float:
      if (value.is_number()) return value.get<double>();
      break;
    case kl::TValueKind::String:
      if (value.is_string()) return value.get<std::string>();
      // Item SIDs and reason ids are numbers to the host; either form is taken.
      if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
      break;
  }
  throw std::invalid_argument(where + " has a value of the wrong type: " + value.dump());
}

// The property must be one the settings class describes, because the lookup result is used without
// a null test. The name comes from the data store's own naming function, so that GiveStore can
// address the record directly.
std::string StoredName(const char* property) {
  const Property* p = FindProperty(property);
  return kl::TKeltoDataStore::GetPropertyName(p->Annotations, p->Name);
}

std::string SectionName() {
  const auto& d = TKeltoLoyaltySettings::Description();
  return kl::TKeltoDataStore::GetSectionName(d, d.ClassName);
}

// What the module's loader makes of a property; the password by its plain form, which reading
// the stored form would encrypt.
kl::TPropertyValue ReadBack(const Property& p, const TKeltoLoyaltySettings& s) {
  if (p.Name == "EncryptedPassword") return s.Password();
  return p.Read(s);
}

// Both sides of the read-back comparison go through this text form, so two values count as equal
// when GetValue renders them alike.
std::string Text(const kl::TPropertyValue& v) { return kl::TKeltoDataStore::GetValue(v); }

void Summarize(const std::string& code, const TKeltoLoyaltySettings& s, std::ostream& out) {
  std::string programs;
  for (const auto& [on, name] : {std::pair{s.FrequentBuyerEnabled, "Frequent Buyer"},
                                 {s.OffersEnabled, "Offers"},
                                 {s.PointsEnabled, "Points"},
                                 {s.CouponEnabled, "Coupons"}}) {
    // The separator goes in only once a name is present, so Offers and Coupons alone give "Offers,
    // Coupons".
    if (on) programs += (programs.empty() ? "" : ", ") + std::string(name);
  }
  // An enabled store with no program switched on is still reported as not usable. The verdict does
  // not look at the user name or password.
  const bool usable = s.StoreEnabled && !programs.empty();
  out << "  store " << code
      << " as the module loads it: " << (s.StoreEnabled ? "enabled" : "not enabled") << ", user \""
      << s.Username << "\"" << (s.Password().empty() ? " without a password" : " with a password")
      << ", programs " << (programs.empty() ? "none" : programs) << ", discount reason \""
      << s.RProRewardItemDiscountType << "\" (" << s.RProDiscountReasonID << "), points item "
      << s.PointsItemSID << " \"" << s.PointsItemDesc << "\", UPC length " << s.RProItemUPCLength
      << (s.RProItemUPCPrependZeros ? " zero-padded" : "")
      << (s.RProItemUPCCutLeadingZero ? " leading zero cut" : "") << ", debug logging "
      << (s.DebugLogging() ? "on" : "off") << " -> " << (usable ? "usable" : "not usable") << "\n";
}

void GiveStore(AdapterHost& host, const std::string& code, const json& members, std::ostream& out) {
  if (!members.is_object()) throw std::invalid_argument("Store " + code + ": not an object");
  // Checked before anything is loaded or saved, so a mistyped store code does not leave settings
  // behind for a store the host lacks.
  if (host.Db()
          .Query("SELECT 1 FROM SBS_STORE_LIST_V WHERE STORE_CODE = ?1", {Value(code)})
          .rows.empty()) {
    throw std::invalid_argument("Store settings for \"" + code + "\": the host has no such store");
  }
  const std::shared_ptr<kl::THostAdapter> view = ModuleView(host);
  kl::TKeltoDataStore store(view, code);
  TKeltoLoyaltySettings settings;
  // Loading first is what lets a partial object work: the save further down writes the whole
  // settings object, so members not given must already hold the store's values.
  store.Load(settings);
  bool make_default = false;
  for (const auto& [name, value] : members.items()) {
    const std::string where = "Store " + code + " setting \"" + name + "\"";
    if (name == "Default") {
      if (!value.is_boolean()) throw std::invalid_argument(where + " is true or false");
      // Only remembered here and acted on after the store's own save. A value of false is accepted
      // but does not take the default away from a store that has it.
      make_default = value.get<bool>();
      continue;
    }
    const Property* p = FindProperty(name);
    if (p == nullptr || !p->Write) {
      throw std::invalid_argument(where + " is unknown; a store's settings are " + KnownMembers());
    }
    // Changes only the object in memory. Saving waits until the loop has accepted every member, so
    // one bad member leaves this store's saved settings as they were.
    p->Write(settings, ValueOf(*p, value, where));
  }

  // An older version kept the password in the clear, and the module still reads that form;
  // a stored password no member replaces is kept as it is.
  const std::string section = SectionName();
  const std::string password_name = StoredName("EncryptedPassword");
  const bool new_password = members.contains("Password") || members.contains("EncryptedPassword");
  // Without a new password the record is fetched raw from the data store, not through
  // settings.Password().
  const std::string password =
      new_password ? settings.Password()
                   : store.DataStore().FindRecord(store.DatasetSID(), section, password_name);
  // The order matters: Save runs with a blank password, and the direct write then puts the real
  // one in its record. The other way round, Save would write the blank over it.
  settings.SetPassword("");
  store.Save(settings);
  store.DataStore().InsertOrUpdateRecord(store.DatasetSID(), section, password_name, password);
  // Put back for the comparison below, which reads settings.Password(); left blank, a password
  // that was stored correctly would be reported as not reading back.
  settings.SetPassword(password);

  if (make_default) {
    kl::TKeltoLoyaltyGlobalSettings global;
    kl::TKeltoDataStore global_store(view, "");
    // Loaded before the change so that the other global settings are saved back with the values
    // they had.
    global_store.Load(global);
    global.DefaultStoreCode = code;
    global_store.Save(global);
  }

  TKeltoLoyaltySettings loaded;
  kl::TKeltoDataStore::QuickLoad(loaded, view, code);
  // Covers the properties that were not given as well, apart from those annotated Ignore. The
  // values are already saved at this point, and the throw does not undo them.
  for (const Property& p : TKeltoLoyaltySettings::Description().Properties) {
    if (p.Annotations.Ignore) continue;
    const std::string given = Text(ReadBack(p, settings)), read = Text(ReadBack(p, loaded));
    if (given != read) {
      throw std::runtime_error("Store " + code + " setting \"" + std::string(p.Name) +
                               "\" reads back as \"" + read + "\", not \"" + given + "\"");
    }
  }
  Summarize(code, loaded, out);
  if (make_default) {
    kl::TKeltoLoyaltyGlobalSettings global;
    kl::TKeltoDataStore::QuickLoad(global, view, "");
    out << "  default store as the module loads it: " << global.DefaultStoreCode << "\n";
  }
}

}  // namespace

void GiveStoresSettings(AdapterHost& host, const json& stores, std::ostream& out) {
  if (!stores.is_object()) {
    throw std::invalid_argument("Store settings are an object of store codes");
  }
  out << "Store settings written to the host's plug-in data store:\n";
  // JSON objects are walked in key order. If stores "001" and "002" both ask to be the default,
  // "002" is written last and stays. An exception at one store leaves the earlier ones written and
  // the later ones untouched.
  for (const auto& [code, members] : stores.items()) GiveStore(host, code, members, out);
}

}  // namespace hostsim
