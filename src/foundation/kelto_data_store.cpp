/*
 * Keeps settings as text records in a plug-in store, under a vendor and a dataset that are looked
 * up, or created, during construction. The dataset is found through the vendor's SID and the
 * records through the dataset's, so the steps must run in that order. Saving turns a typed value
 * into text; loading takes the stored or default text and converts it to the kind the target
 * already holds.
 */
#include "foundation/kelto_data_store.h"

#include "foundation/text_values.h"

#include <charconv>
#include <cmath>

namespace kl {
namespace {

constexpr char kSetupFailed[] = "Could not set up configuration settings in Retail Pro";

}  // namespace

TKeltoDataStore::TKeltoDataStore(std::shared_ptr<THostAdapter> AnAdapter,
                                 const std::string& StoreCode)
    : TKeltoDataStore(StoreCode, TPluginDataStore::CreateAndConnect(std::move(AnAdapter))) {}

TKeltoDataStore::TKeltoDataStore(const std::string& StoreCode, std::unique_ptr<TPluginStore> AStore)
    : FDataStore(std::move(AStore)) {
  SetStoreVendorDataset(StoreCode);
}

std::string TKeltoDataStore::StoreVendorName(const std::string& StoreCode) {
  return StoreCode.empty() ? "KeltoLoyalty" : "KeltoLoyalty-" + StoreCode;
}

void TKeltoDataStore::SetStoreVendorDataset(const std::string& StoreCode) {
  try {
    SetVendor(StoreVendorName(StoreCode));
  } catch (const std::exception&) {
    // Without a vendor nothing loads and saves go nowhere; the module carries on.
    return;
  }
  // Outside the try block: an exception from this step leaves the constructor, unlike one from the
  // vendor step.
  SetDataset(StoreCode.empty() ? "KeltoGlobalConfig" : "KeltoStoreConfig");
}

void TKeltoDataStore::SetVendor(const std::string& VendorName) {
  FVendorSID = FDataStore->FindVendor(VendorName);
  // An empty SID means not found, so a vendor is created only when the lookup gave none; still
  // empty after that counts as failure.
  if (FVendorSID.empty()) FVendorSID = FDataStore->CreateVendor(VendorName);
  if (FVendorSID.empty()) throw Exception(kSetupFailed);
}

void TKeltoDataStore::SetDataset(const std::string& DatasetName) {
  if (FVendorSID.empty()) {
    throw EProgrammerNotFound("Cannot establish a Retail Pro Dataset SID if no Vendor SID is set.");
  }
  FDatasetSID = FDataStore->FindDataset(FVendorSID, DatasetName);
  if (FDatasetSID.empty()) FDatasetSID = FDataStore->CreateDataset(FVendorSID, DatasetName);
  if (FDatasetSID.empty()) throw Exception(kSetupFailed);
}

std::string TKeltoDataStore::GetPropertyName(const TPersistAnnotations& annotations,
                                             std::string_view DefaultName) {
  return std::string(annotations.PropertyName.value_or(DefaultName));
}

void TKeltoDataStore::SaveProperty(const std::string& section,
                                   const TPersistAnnotations& annotations, std::string_view name,
                                   const TPropertyValue& value) {
  // The record's name comes from GetPropertyName, as in LoadText, so a saved value is found again
  // under the same key.
  FDataStore->InsertOrUpdateRecord(FDatasetSID, section, GetPropertyName(annotations, name),
                                   GetValue(value));
}

std::string TKeltoDataStore::LoadText(const std::string& section,
                                      const TPersistAnnotations& annotations,
                                      std::string_view name) {
  std::string text =
      FDataStore->FindRecord(FDatasetSID, section, GetPropertyName(annotations, name));
  // A record holding empty text counts as absent, so the default applies to it too.
  if (text.empty()) text = std::string(annotations.DefaultValue.value_or(""));
  return text;
}

std::string TKeltoDataStore::GetValue(const TPropertyValue& AValue) {
  struct Visitor {
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(double v) const {
      char buf[64];
      // Without a precision, to_chars writes the shortest text that reads back as the same double,
      // with a point in any locale: 0.1 gives "0.1". That fits well within 64 characters.
      const auto r = std::to_chars(buf, buf + sizeof buf, v);
      return std::string(buf, r.ptr);
    }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{}, AValue);
}

// The kind AValue holds on entry picks the conversion and is kept, so the caller must pass a value
// of the wanted kind, as Load does with EmptyValueOf.
void TKeltoDataStore::SetValue(const std::string& AData, TPropertyValue& AValue) {
  if (std::holds_alternative<int32_t>(AValue)) {
    AValue = ParseOrZero<int32_t>(AData);
  } else if (std::holds_alternative<int64_t>(AValue)) {
    // Stored 64-bit values are read back through a 32-bit parse.
    AValue = int64_t{ParseOrZero<int32_t>(AData)};
  } else if (std::holds_alternative<bool>(AValue)) {
    // A text naming neither member reads as False.
    AValue = SameTextIgnoringCase(AData, "True");
  } else if (std::holds_alternative<double>(AValue)) {
    const double d = ParseOrZero<double>(AData);
    // Infinity and not-a-number become 0, so a loaded number is finite.
    AValue = std::isfinite(d) ? d : 0.0;
  } else {
    AValue = AData;
  }
}

void TKeltoDataStore::DeleteAllConfigs() {
  // Works from the inside out: the records, then their dataset, then the vendor it was found
  // under.
  for (const std::string& record : FDataStore->GetAllRecordSIDs(FDatasetSID)) {
    FDataStore->DeleteRecord(record);
  }
  FDataStore->DropDataset(FDatasetSID);
  FDataStore->DropVendor(FVendorSID);
}

}  // namespace kl
