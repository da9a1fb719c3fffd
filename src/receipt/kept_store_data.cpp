#include "receipt/kept_store_data.h"

#include <nlohmann/json.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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

bool SignKeptText(const std::string& Path, const std::string& Text) {
  try {
    const Bytes tag = SealSecret(LoadOrCreateSecretKey(), "", kMacContext + Text);
    return ReplaceWholeFile(MacPath(Path), Base64Encode(tag));
  } catch (const std::exception& e) {
    KeptLog(Path + " could not be signed: " + e.what());
    return false;
  }
}

bool WriteText(const std::string& Path, const std::string& Text) {
  const bool ok = ReplaceWholeFile(Path, Text) && SignKeptText(Path, Text);
  if (!ok) KeptLog(Path + " could not be written.");
  return ok;
}

bool Write(const std::string& Path, const json& Doc) { return WriteText(Path, Doc.dump()); }

// A document's text made member by member: Header's members, then each array's rows as they
// are made, so that a catalogue is never held as a document beside its text.
class TDocumentText {
 public:
  explicit TDocumentText(const json& Header) : FText(Header.dump()) {
    FText.pop_back();  // the closing brace
    FFirstMember = Header.empty();
  }
  void BeginArray(const char* Name) {
    if (!FFirstMember) FText += ',';
    FFirstMember = false;
    FText += json(Name).dump();
    FText += ":[";
    FFirstRow = true;
  }
  void Row(const json& Row) {
    if (!FFirstRow) FText += ',';
    FFirstRow = false;
    FText += Row.dump();
  }
  void EndArray() { FText += ']'; }
  std::string Finish() {
    FText += '}';
    return std::move(FText);
  }

 private:
  std::string FText;
  bool FFirstMember = true;
  bool FFirstRow = true;
};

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
  return ReadWholeFile(Path, text) && SignKeptText(Path, text);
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

// The same document as one built whole and dumped (readers take its members in any order), made
// row by row: a store's catalogue as a document is several times its text.
bool SaveCatalogue(const std::string& Path, const TKeptIdentity& Identity,
                   const TKeltoPurchasableItems& Items) {
  TDocumentText doc(Header("catalogue", Identity, Items.ReadAt()));
  doc.BeginArray("fb_programs");
  for (const TKeltoFBPIProgram* p : *Items.FBPIPrograms()) {
    json row = ProgramRow(*p);
    row.push_back(p->NewCardCutoffDate);
    doc.Row(row);
  }
  doc.EndArray();
  doc.BeginArray("offers_programs");
  for (const TKeltoOffersPIProgram* p : *Items.OffersPIPrograms()) {
    json row = ProgramRow(*p);
    row.push_back(static_cast<int>(p->RewardType));
    row.push_back(p->StartDate);
    row.push_back(p->EndDate);
    doc.Row(row);
  }
  doc.EndArray();
  doc.BeginArray("items");
  for (const TKeltoPurchasableItem* item : Items) doc.Row(ItemRow(*item));
  doc.EndArray();
  return WriteText(Path, doc.Finish());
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

// A row that cannot be read throws before its program is handed to the list.
void RestoreFBProgram(const json& row, TKeltoPurchasableItems& Into) {
  auto program = std::make_unique<TKeltoFBPIProgram>();
  ReadProgramRow(row, *program);
  program->NewCardCutoffDate = row.at(7).get<std::string>();
  Into.FBPIPrograms()->AddProgram(program.release());
}

void RestoreOffersProgram(const json& row, TKeltoPurchasableItems& Into) {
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

namespace {

// Reads the copy's text into a document, restoring the rows of its arrays as they are read: a
// program row at once, an item row at once when both program arrays came before (as the copy is
// written now), else kept in the document (a copy written whole, its members in name order, has
// its items before its offer programs). Throws when a row cannot be read back. Whether the
// document is this store's is for the caller to tell, who drops what was restored if not.
class TCatalogueReader {
 public:
  explicit TCatalogueReader(TKeltoPurchasableItems& Into) : FInto(Into) {}

  json Read(const std::string& Text) {
    return json::parse(
        Text,
        [this](int depth, json::parse_event_t event, json& parsed) {
          return Take(depth, event, parsed);
        },
        /*allow_exceptions=*/false);
  }

 private:
  enum TMember { tmOther, tmFB, tmOffers, tmItems };

  // False drops what was just read from the document.
  bool Take(int depth, json::parse_event_t event, json& parsed) {
    using Event = json::parse_event_t;
    if (depth == 1 && event == Event::key) return Begin(parsed);
    if (depth == 1 && event == Event::array_start) FInArray = true;
    if (depth == 1 && event == Event::array_end) End();
    const bool row_read = depth == 2 && (event == Event::array_end || event == Event::object_end ||
                                         event == Event::value);
    if (!row_read || !FInArray) return true;
    switch (FMember) {
      case tmFB:
        RestoreFBProgram(parsed, FInto);
        return false;
      case tmOffers:
        RestoreOffersProgram(parsed, FInto);
        return false;
      case tmItems:
        if (!FFBRead || !FOffersRead) return true;
        FInto.AddItem(RestoreItem(parsed, FInto));
        return false;
      case tmOther:
        return true;
    }
    return true;
  }

  bool Begin(const json& key) {
    const std::string* name = key.get_ptr<const std::string*>();
    FMember = name == nullptr              ? tmOther
              : *name == "fb_programs"     ? tmFB
              : *name == "offers_programs" ? tmOffers
              : *name == "items"           ? tmItems
                                           : tmOther;
    FInArray = false;
    // A document reads a member named twice as its last; rows of both would be restored here.
    if (FMember != tmOther && !FSeen.insert(FMember).second) {
      throw std::runtime_error("a member named twice");
    }
    return true;
  }

  void End() {
    FFBRead = FFBRead || FMember == tmFB;
    FOffersRead = FOffersRead || FMember == tmOffers;
    FMember = tmOther;
    FInArray = false;
  }

  TKeltoPurchasableItems& FInto;
  TMember FMember = tmOther;
  bool FInArray = false;
  bool FFBRead = false;
  bool FOffersRead = false;
  std::set<TMember> FSeen;
};

void DropRestored(TKeltoPurchasableItems& Into) {
  Into.Clear();
  Into.FBPIPrograms()->Clear();
  Into.OffersPIPrograms()->Clear();
}

}  // namespace

// The rows left in the document after reading (all of a copy written whole, none of one written
// now) are restored as the whole document was before.
bool RestoreCatalogueText(const std::string& Text, const std::string& Path,
                          const TKeptIdentity& Identity, TKeltoPurchasableItems& Into) {
  try {
    const json doc = TCatalogueReader(Into).Read(Text);
    if (!IsOurs(doc, "catalogue", Identity)) {
      KeptLog(Path + " is damaged or not this store's and was not used.");
      DropRestored(Into);
      return false;
    }
    for (const json& row : doc.at("fb_programs")) RestoreFBProgram(row, Into);
    for (const json& row : doc.at("offers_programs")) RestoreOffersProgram(row, Into);
    for (const json& row : doc.at("items")) Into.AddItem(RestoreItem(row, Into));
    Into.MarkLoaded(*ReadAtOf(doc));
    return true;
  } catch (const std::exception& e) {
    KeptLog(Path + " could not be read back (" + e.what() + ") and was not used.");
    DropRestored(Into);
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
