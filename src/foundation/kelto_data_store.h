// Saves and loads whole settings objects into the host's plug-in data store, one record per
// property, keyed by the class's section and the property's stored name. Settings of one store
// live under the vendor "KeltoLoyalty-<store code>", dataset "KeltoStoreConfig"; settings of the
// whole module under the vendor "KeltoLoyalty", dataset "KeltoGlobalConfig".
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/persistence.h"
#include "foundation/plugin_data_store.h"
#include "foundation/plugin_store.h"

namespace kl {

class TKeltoDataStore {
 public:
  // The host's plug-in data store, reached through the adapter.
  TKeltoDataStore(std::shared_ptr<THostAdapter> AnAdapter, const std::string& StoreCode);
  // Any other plug-in data store (the store code first: a null adapter above stays unambiguous).
  TKeltoDataStore(const std::string& StoreCode, std::unique_ptr<TPluginStore> AStore);

  // Loads MyObj with a data store made for the occasion.
  template <class T>
  static void QuickLoad(T& MyObj, std::shared_ptr<THostAdapter> AnAdapter,
                        const std::string& StoreCode) {
    TKeltoDataStore(std::move(AnAdapter), StoreCode).Load(MyObj);
  }

  template <class T>
  void Load(T& MyObj);
  template <class T>
  void Save(const T& MyObj);
  void DeleteAllConfigs();

  // Text forms of property values.
  static void SetValue(const std::string& AData, TPropertyValue& AValue);
  static std::string GetValue(const TPropertyValue& AValue);

  template <class T>
  static std::string GetSectionName(const TClassDescription<T>& description,
                                    std::string_view MyObjName) {
    if (!description.Section) return {};
    const std::string_view name = description.Section->SectionName;
    return std::string(name.empty() ? MyObjName : name);
  }
  static std::string GetPropertyName(const TPersistAnnotations& annotations,
                                     std::string_view DefaultName);

  const std::string& VendorSID() const { return FVendorSID; }
  const std::string& DatasetSID() const { return FDatasetSID; }
  TPluginStore& DataStore() { return *FDataStore; }

 private:
  void SetStoreVendorDataset(const std::string& StoreCode);
  static std::string StoreVendorName(const std::string& StoreCode);
  void SetVendor(const std::string& VendorName);
  void SetDataset(const std::string& DatasetName);
  void SaveProperty(const std::string& section, const TPersistAnnotations& annotations,
                    std::string_view name, const TPropertyValue& value);
  // The stored text, else the default text; empty when there is neither.
  std::string LoadText(const std::string& section, const TPersistAnnotations& annotations,
                       std::string_view name);

  std::unique_ptr<TPluginStore> FDataStore;
  std::string FVendorSID;
  std::string FDatasetSID;
};

template <class T>
void TKeltoDataStore::Save(const T& MyObj) {
  const auto& description = T::Description();
  const std::string section = GetSectionName(description, description.ClassName);
  if (section.empty()) return;
  // Every value is read first: reading one can fail (the password's encryption), and a failure
  // must leave the stored record as it was, not half replaced.
  std::vector<std::pair<const TPropertyDescription<T>*, TPropertyValue>> values;
  for (const auto& property : description.Properties) {
    if (!property.Annotations.Ignore) values.emplace_back(&property, property.Read(MyObj));
  }
  for (const auto& [property, value] : values) {
    SaveProperty(section, property->Annotations, property->Name, value);
  }
}

template <class T>
void TKeltoDataStore::Load(T& MyObj) {
  const auto& description = T::Description();
  const std::string section = GetSectionName(description, description.ClassName);
  if (section.empty()) return;
  for (const auto& property : description.Properties) {
    if (property.Annotations.Ignore) continue;
    const std::string text = LoadText(section, property.Annotations, property.Name);
    if (text.empty()) continue;
    // The kind decides the conversion; reading the property could have side effects.
    TPropertyValue value = EmptyValueOf(property.Kind);
    SetValue(text, value);
    if (property.Write) property.Write(MyObj, value);
  }
}

}  // namespace kl
