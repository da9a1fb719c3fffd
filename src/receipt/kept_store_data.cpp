#include "receipt/kept_store_data.h"

#include <nlohmann/json.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "api/json_value.h"
#include "api/offers_messages.h"
#include "foundation/date_time.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "platform/path.h"
#include "platform/secret_box.h"
#include "platform/whole_file.h"

namespace kl {
namespace {

using nlohmann::json;

constexpr int kVersion = 1;
// A copy read "later" than this by the workstation's clock was not read by this module.
constexpr std::int64_t kClockSkewSeconds = 300;
constexpr char kMacContext[] = "KeltoLoyalty kept store data 1\n";

// Store codes are the host's text: spelt out in hexadecimal, none can name another path.
std::string StorePart(const std::string& Store) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Store) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "none" : out;
}

std::string CacheFolder() {
  const std::string& folder = ModuleSettings().CacheFolder;
  return folder.empty() ? PathJoin(GetPluginsFolder(), "Cache") : folder;
}

void KeptLog(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add("Kept store data: " + line, logNORMAL);
}

json Header(const char* Kind, const TKeptIdentity& Identity, std::int64_t ReadAt) {
  return {{"kind", Kind},
          {"version", kVersion},
          {"service", Identity.Service},
          {"account", Identity.Account},
          {"upc_format", Identity.UPCFormat},
          {"read_at", ReadAt}};
}

std::string MacPath(const std::string& Path) { return Path + ".mac"; }

// Whether the copy is the one this workstation's module wrote: a tag under the workstation key
// (the one that protects the stored passwords), kept beside the copy. Anyone who can write the
// cache folder could otherwise set the rebates the till gives.
bool Authentic(const std::string& Path, const std::string& Text) {
  std::string tag_text;
  if (!ReadWholeFile(MacPath(Path), tag_text)) return false;
  try {
    const std::optional<Bytes> key = LoadSecretKey();
    const std::optional<Bytes> tag = Base64Decode(tag_text);
    if (!key || !tag) return false;
    const std::optional<std::string> empty = OpenSecret(*key, *tag, kMacContext + Text);
    return empty && empty->empty();
  } catch (const std::exception&) {
    return false;
  }
}

const std::string* TextMember(const json& Doc, const char* Name) {
  const auto it = Doc.find(Name);
  return it != Doc.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

bool HasText(const json& Doc, const char* Name, const std::string& Value) {
  const std::string* text = TextMember(Doc, Name);
  return text != nullptr && *text == Value;
}

// A time of reading after 0 and not after now; nothing otherwise (of another type, beyond 64
// bits, or in the future: a copy dated ahead would never be read again).
std::optional<std::int64_t> ReadAtOf(const json& Doc) {
  const auto it = Doc.find("read_at");
  if (it == Doc.end()) return std::nullopt;
  std::int64_t at = 0;
  if (it->is_number_unsigned()) {
    // nlohmann keeps a positive whole number as unsigned: taken only within int64_t.
    if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    at = static_cast<std::int64_t>(it->get<std::uint64_t>());
  } else if (it->is_number_integer()) {
    at = it->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  if (at <= 0 || at > UnixNow() + kClockSkewSeconds) return std::nullopt;
  return at;
}

bool IsOurs(const json& Doc, const char* Kind, const TKeptIdentity& Identity) {
  if (!Doc.is_object()) return false;
  const auto version = Doc.find("version");
  return HasText(Doc, "kind", Kind) && version != Doc.end() && version->is_number_integer() &&
         *version == kVersion && HasText(Doc, "service", Identity.Service) &&
         HasText(Doc, "account", Identity.Account) &&
         HasText(Doc, "upc_format", Identity.UPCFormat) && ReadAtOf(Doc).has_value();
}

// The document when it is of this kind and identity; null otherwise. `Name` names the copy
// in the log.
json ParseDocument(const std::string& Text, const std::string& Name, const char* Kind,
                   const TKeptIdentity& Identity) {
  json doc = json::parse(Text, nullptr, /*allow_exceptions=*/false);
  if (!IsOurs(doc, Kind, Identity)) {
    KeptLog(Name + " is damaged or not this store's and was not used.");
    return nullptr;
  }
  doc["read_at"] = *ReadAtOf(doc);
  return doc;
}

// The copy's text when it is the one this workstation wrote; false otherwise.
bool ReadAuthentic(const std::string& Path, std::string& Text) {
  if (!ReadWholeFile(Path, Text)) return false;
  if (Authentic(Path, Text)) return true;
  KeptLog(Path + " is not the copy this workstation wrote and was not used.");
  return false;
}

bool Write(const std::string& Path, const json& Doc) {
  const bool ok = ReplaceWholeFile(Path, Doc.dump()) && SignKeptFile(Path);
  if (!ok) KeptLog(Path + " could not be written.");
  return ok;
}

json ProgramRow(const TKeltoPIProgram& p) {
  return json::array({p.ProgramID, p.ProgramTitle, p.MfgName, p.ProgramDesc, p.MfgID,
                      p.MfgProgramTitle, p.IsCustomProgram});
}

void ReadProgramRow(const json& row, TKeltoPIProgram& p) {
  p.ProgramID = row.at(0).get<std::string>();
  p.ProgramTitle = row.at(1).get<std::string>();
  p.MfgName = row.at(2).get<std::string>();
  p.ProgramDesc = row.at(3).get<std::string>();
  p.MfgID = row.at(4).get<std::string>();
  p.MfgProgramTitle = row.at(5).get<std::string>();
  p.IsCustomProgram = row.at(6).get<bool>();
}

json ItemRow(const TKeltoPurchasableItem& item) {
  json fb_refs = json::array();
  for (const TKeltoFBPIProgram* program : item.FreqBuyerPrograms)
    fb_refs.push_back(program->ProgramID);
  json offer_refs = json::array();
  for (const TKeltoOffersRebateItem* rebate : item.OffersRebateItems) {
    offer_refs.push_back(json::array({rebate->OffersPIProgram->ProgramID, rebate->RebateAmount}));
  }
  return json::array({item.KeltoMFGID, item.KeltoMFGName, item.KeltoItemID, item.ItemCode,
                      item.FormattedItemCode, item.ItemDescription, item.ProgramsLoaded,
                      std::move(fb_refs), std::move(offer_refs)});
}

}  // namespace

bool SignKeptFile(const std::string& Path) {
  std::string text;
  if (!ReadWholeFile(Path, text)) return false;
  try {
    const Bytes tag = SealSecret(LoadOrCreateSecretKey(), "", kMacContext + text);
    return ReplaceWholeFile(MacPath(Path), Base64Encode(tag));
  } catch (const std::exception& e) {
    KeptLog(Path + " could not be signed: " + e.what());
    return false;
  }
}

TKeptIdentity KeptIdentityOf(const TKeltoLoyaltySettings& Settings) {
  TKeptIdentity identity;
  identity.Service = Settings.APIBaseURL();
  identity.Account = FoldedCase(Settings.Username);
  identity.UPCFormat = std::to_string(Settings.RProItemUPCLength) + "/" +
                       (Settings.RProItemUPCPrependZeros ? "1" : "0") + "/" +
                       (Settings.RProItemUPCCutLeadingZero ? "1" : "0");
  return identity;
}

std::string KeptCataloguePath(const std::string& Store) {
  return PathJoin(CacheFolder(), "catalogue-" + StorePart(Store) + ".json");
}

std::string KeptOffersPath(const std::string& Store) {
  return PathJoin(CacheFolder(), "offers-" + StorePart(Store) + ".json");
}

bool SaveCatalogue(const std::string& Path, const TKeptIdentity& Identity,
                   const TKeltoPurchasableItems& Items) {
  json doc = Header("catalogue", Identity, Items.ReadAt());
  json fb = json::array();
  for (const TKeltoFBPIProgram* p : *Items.FBPIPrograms()) {
    json row = ProgramRow(*p);
    row.push_back(p->NewCardCutoffDate);
    fb.push_back(std::move(row));
  }
  json offers = json::array();
  for (const TKeltoOffersPIProgram* p : *Items.OffersPIPrograms()) {
    json row = ProgramRow(*p);
    row.push_back(static_cast<int>(p->RewardType));
    row.push_back(p->StartDate);
    row.push_back(p->EndDate);
    offers.push_back(std::move(row));
  }
  json items = json::array();
  for (const TKeltoPurchasableItem* item : Items) {
    items.push_back(ItemRow(*item));
  }
  doc["fb_programs"] = std::move(fb);
  doc["offers_programs"] = std::move(offers);
  doc["items"] = std::move(items);
  return Write(Path, doc);
}

namespace {

// A whole number of int's range; throws otherwise (converting another number would be undefined).
int SmallWholeNumber(const json& value) {
  if (!value.is_number_integer()) throw std::runtime_error("a code that is not a whole number");
  if (value.is_number_unsigned()
          ? value.get<std::uint64_t>() > INT32_MAX
          : value.get<std::int64_t>() < INT32_MIN || value.get<std::int64_t>() > INT32_MAX) {
    throw std::runtime_error("a code out of range");
  }
  return static_cast<int>(value.get<std::int64_t>());
}

void RestorePrograms(const json& doc, TKeltoPurchasableItems& Into) {
  // A row that cannot be read throws before its program is handed to the list.
  for (const json& row : doc.at("fb_programs")) {
    auto program = std::make_unique<TKeltoFBPIProgram>();
    ReadProgramRow(row, *program);
    program->NewCardCutoffDate = row.at(7).get<std::string>();
    Into.FBPIPrograms()->AddProgram(program.release());
  }
  for (const json& row : doc.at("offers_programs")) {
    auto program = std::make_unique<TKeltoOffersPIProgram>();
    ReadProgramRow(row, *program);
    const int type = SmallWholeNumber(row.at(7));
    program->RewardType = type == art_FreeGood ? art_FreeGood
                          : type == art_Rebate ? art_Rebate
                                               : art_Unknown;
    program->StartDate = row.at(8).get<double>();
    program->EndDate = row.at(9).get<double>();
    Into.OffersPIPrograms()->AddProgram(program.release());
  }
}

// Throws when the row refers to a program the copy does not hold.
TKeltoPurchasableItem* RestoreItem(const json& row, TKeltoPurchasableItems& Into) {
  auto item = std::make_unique<TKeltoPurchasableItem>();
  item->KeltoMFGID = row.at(0).get<std::string>();
  item->KeltoMFGName = row.at(1).get<std::string>();
  item->KeltoItemID = row.at(2).get<std::string>();
  item->ItemCode = row.at(3).get<std::string>();
  item->FormattedItemCode = row.at(4).get<std::string>();
  item->ItemDescription = row.at(5).get<std::string>();
  item->ProgramsLoaded = row.at(6).get<bool>();
  for (const json& id : row.at(7)) {
    TKeltoFBPIProgram* program = Into.FBPIPrograms()->GetByProgramID(id.get<std::string>());
    if (program == nullptr) throw std::runtime_error("unknown Frequent Buyer program");
    item->FreqBuyerPrograms.AddProgram(program);
  }
  for (const json& ref : row.at(8)) {
    TKeltoOffersPIProgram* program =
        Into.OffersPIPrograms()->GetByProgramID(ref.at(0).get<std::string>());
    if (program == nullptr) throw std::runtime_error("unknown Offers program");
    item->OffersPrograms.AddProgram(program);
    item->OffersRebateItems.Add(new TKeltoOffersRebateItem(program, ref.at(1).get<double>()));
  }
  return item.release();
}

}  // namespace

bool RestoreCatalogue(const std::string& Path, const TKeptIdentity& Identity,
                      TKeltoPurchasableItems& Into) {
  std::string text;
  return ReadAuthentic(Path, text) && RestoreCatalogueText(text, Path, Identity, Into);
}

bool RestoreCatalogueText(const std::string& Text, const std::string& Path,
                          const TKeptIdentity& Identity, TKeltoPurchasableItems& Into) {
  const json doc = ParseDocument(Text, Path, "catalogue", Identity);
  if (doc.is_null()) return false;
  try {
    RestorePrograms(doc, Into);
    for (const json& row : doc.at("items")) Into.AddItem(RestoreItem(row, Into));
    Into.MarkLoaded(doc.at("read_at").get<std::int64_t>());
    return true;
  } catch (const std::exception& e) {
    KeptLog(Path + " could not be read back (" + e.what() + ") and was not used.");
    Into.Clear();
    Into.FBPIPrograms()->Clear();
    Into.OffersPIPrograms()->Clear();
    return false;
  }
}

bool SaveOffers(const std::string& Path, const TKeptIdentity& Identity,
                const TStoreOffers& Offers) {
  json doc = Header("offers", Identity, Offers.ReadAt);
  doc["list"] = Offers.ListText;
  json details = json::array();
  for (const auto& [id, text] : Offers.DetailTexts) details.push_back(json::array({id, text}));
  doc["details"] = std::move(details);
  doc["all_details"] = Offers.AllDetails;
  return Write(Path, doc);
}

bool ReadStoreOffersTexts(TStoreOffers& Offers) {
  std::optional<JsonValue> list = ParseJson(Offers.ListText);
  TListOffersReturnData list_parser;
  if (!list || !list_parser.Load(*list)) return false;
  Offers.Offers = std::move(list_parser.Offers);
  Offers.Details.clear();
  for (const auto& [id, text] : Offers.DetailTexts) {
    std::optional<JsonValue> value = ParseJson(text);
    TMFGProgramDetailsLiteReturnData parser;
    if (value && parser.Load(*value)) {
      Offers.Details.emplace_back(id, parser.Result);
    } else {
      Offers.AllDetails = false;
    }
  }
  return true;
}

std::unique_ptr<TStoreOffers> RestoreOffers(const std::string& Path,
                                            const TKeptIdentity& Identity) {
  std::string text;
  if (!ReadAuthentic(Path, text)) return nullptr;
  return RestoreOffersText(text, Path, Identity);
}

std::unique_ptr<TStoreOffers> RestoreOffersText(const std::string& Text, const std::string& Path,
                                                const TKeptIdentity& Identity) {
  const json doc = ParseDocument(Text, Path, "offers", Identity);
  if (doc.is_null()) return nullptr;
  auto offers = std::make_unique<TStoreOffers>();
  try {
    offers->ReadAt = doc.at("read_at").get<std::int64_t>();
    offers->ListText = doc.at("list").get<std::string>();
    offers->AllDetails = doc.at("all_details").get<bool>();
    for (const json& row : doc.at("details")) {
      offers->DetailTexts.emplace_back(row.at(0).get<std::string>(), row.at(1).get<std::string>());
    }
  } catch (const std::exception& e) {
    KeptLog(Path + " could not be read back (" + e.what() + ") and was not used.");
    return nullptr;
  }
  if (!ReadStoreOffersTexts(*offers)) {
    KeptLog(Path + " holds an offers list that cannot be read and was not used.");
    return nullptr;
  }
  return offers;
}

}  // namespace kl
