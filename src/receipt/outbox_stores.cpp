/*
 * Keeps the codes of stores with waiting entries as JSON in the outbox's folder and gets the
 * sender the settings it lacks. The sender writes that text and reads it back when it starts.
 * LoadOutboxStores then takes the stores the sender names, loads their settings through the
 * adapter and hands them over one by one.
 */
#include "receipt/outbox_stores.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "foundation/kelto_data_store.h"
#include "foundation/outbox.h"
#include "foundation/settings.h"
#include "platform/path.h"
#include "platform/whole_file.h"
#include "receipt/outbox_sender.h"

namespace kl {
namespace {

constexpr char kStoresName[] = "KeltoLoyalty.outbox.stores";
// More stores than a workstation serves; a longer list is not the module's.
constexpr size_t kMostStores = 64;
constexpr size_t kLongestStoreCode = 32;

}  // namespace

std::string OutboxStoresPath(const TOutbox& Outbox) {
  return PathJoin(Outbox.Folder(), kStoresName);
}

std::set<std::string> ReadOutboxStores(const std::string& Path) {
  std::set<std::string> stores;
  std::string text;
  if (!ReadWholeFile(Path, text)) return stores;
  // Broken JSON gives a discarded value here instead of an exception; it is no object, so it reads
  // as no stores.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("stores") || !j["stores"].is_array()) return stores;
  for (const nlohmann::json& store : j["stores"]) {
    // Counts distinct codes kept, so duplicates and skipped elements use up none of the limit.
    if (stores.size() >= kMostStores) break;
    if (!store.is_string()) continue;
    const std::string code = store.get<std::string>();
    if (!code.empty() && code.size() <= kLongestStoreCode) stores.insert(code);
  }
  return stores;
}

std::string OutboxStoresText(const std::set<std::string>& Stores) {
  return nlohmann::json{{"stores", Stores}}.dump() + "\n";
}

void LoadOutboxStores(const std::shared_ptr<THostAdapter>& Adapter) {
  TOutboxSender& sender = TOutboxSender::Instance();
  for (const std::string& store : sender.StoresToLoad()) {
    try {
      TKeltoLoyaltySettings settings;
      TKeltoDataStore::QuickLoad(settings, Adapter, store);
      if (settings.Username.empty()) {
        // Without LoadAgain the store stays marked as handed over, so later calls neither name nor
        // log it again.
        OutboxLog("store " + store + " has entries waiting but no Kelto Loyalty account here");
        continue;
      }
      sender.KnowStore(store, settings);
    } catch (const std::exception& e) {
      OutboxLog("the settings of store " + store + " could not be read: " + e.what());
      // Takes back the mark StoresToLoad set, or the store would not be named again.
      sender.LoadAgain(store);
    }
  }
}

}  // namespace kl
