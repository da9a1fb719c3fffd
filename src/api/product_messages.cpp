/*
 * Builds the request texts of the product operations and reads their replies. Purchase items reach
 * their parser either as a whole list through Read or one at a time through ReadElement, and both
 * ways end in Take, which hands the product to ProductSink or, without one, stores it in Products.
 * Start tells the sink that a new reply begins. ProductSink is a plain pointer that is not deleted
 * here, so the sink has to outlive the request. Reward items come as a single record with a list
 * inside.
 */
#include "api/product_messages.h"

#include "api/request_text.h"

namespace kl {

using R = TKeltoLoyaltyAPIReturnData;

std::string EligiblePurchaseItemsRequest(const TEligiblePurchaseItemsParamsRec& p) {
  return TRequestText().StringIfSet("item_code", p.ItemCode).Location(p.LocationID).Text();
}

std::string EligibleRewardItemsRequest(const TEligibleRewardItemsParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("kelto_reward_id", p.KeltoRewardID)
      .Location(p.LocationID)
      .Text();
}

namespace {

void ReadProgram(const JsonValue& e, TKeltoLoyaltyItemProgram& p) {
  // A program is custom only when it has the custom ID and lacks the manufacturer's; with both or
  // with neither it is read as a manufacturer's program.
  p.IsCustomProgram =
      !R::HasMember("kelto_mfg_program_id", e) && R::HasMember("kelto_custom_program_id", e);
  // The Mfg fields serve both kinds: for a custom program MfgProgramTitle is read from
  // "kelto_custom_program_title".
  const std::string prefix = p.IsCustomProgram ? "kelto_custom_program_" : "kelto_mfg_program_";
  p.MfgProgramID = R::ReadStringOr(prefix + "id", e, "");
  p.MfgProgramTitle = R::ReadStringOr(prefix + "title", e, "");
  p.MfgProgramCard = R::ReadStringOr(prefix + "card", e, "");
  p.MfgProgramType = R::ReadStringOr(prefix + "type", e, "");
  p.ProgramDesc = R::ReadStringOr("kelto_program_description", e, "");
  p.NewCardCustoffDate = R::ReadStringOr("kelto_new_card_cutoff_date", e, "");
  p.RewardType = R::ReadStringOr("kelto_reward_type", e, "");
  p.StartDate = R::ReadDateOr("program_start_date", e, 0);
  p.EndDate = R::ReadDateOr("program_end_date", e, 0);
  // The fallback is 0 here but -1 in an offer transaction, so this field cannot tell a missing
  // rebate from one of 0.
  p.RebateAmount = R::ReadDoubleOr("rebate_amount", e, 0);
}

void ReadProduct(const JsonValue& e, TKeltoLoyaltyProduct& p) {
  p.KeltoMfgID = R::ReadStringOr("kelto_mfg_id", e, "");
  p.KeltoMfgName = R::ReadStringOr("kelto_mfg_name", e, "");
  p.KeltoItemID = R::ReadStringOr("kelto_item_id", e, "");
  p.ItemCode = R::ReadStringOr("item_code", e, "");
  p.ItemDescription = R::ReadStringOr("item_description", e, "");
  // An absent list gives a product without programs. The size is reserved first because each
  // program is then read in place at the end of the vector.
  TJSONValueArray programs = R::GetJSONValueAsArrayOr("available_programs", e);
  p.AvailablePrograms.reserve(programs.size());
  for (const JsonValue* program : programs)
    ReadProgram(*program, p.AvailablePrograms.emplace_back());
}

}  // namespace

void TEligiblePurchaseItemsReturnData::Initialize() {
  R::Initialize();
  Products.clear();
  // clear() keeps the vector's capacity, which after a whole catalogue is large; this asks for the
  // memory to be given back.
  Products.shrink_to_fit();
}

void TEligiblePurchaseItemsReturnData::Start() {
  R::Start();
  if (ProductSink != nullptr) ProductSink->StartOver();
}

void TEligiblePurchaseItemsReturnData::Read(const JsonValue& data) {
  TJSONValueArray elements = JSONValueAsArray("returnData", data);
  // With a sink Products stays empty, so room is reserved only when the products are stored there.
  if (ProductSink == nullptr) Products.reserve(elements.size());
  for (const JsonValue* e : elements) Take(*e);
}

void TEligiblePurchaseItemsReturnData::ReadElement(const JsonValue& element) { Take(element); }

void TEligiblePurchaseItemsReturnData::Take(const JsonValue& element) {
  if (ProductSink == nullptr) return ReadProduct(element, Products.emplace_back());
  // The sink gets a reference to this local record and may move its contents out. Whatever it
  // wants to keep it must move or copy during the call, as the record ends with it.
  TKeltoLoyaltyProduct product;
  ReadProduct(element, product);
  ProductSink->Take(product);
}

void TEligibleRewardItemsReturnData::Initialize() {
  R::Initialize();
  Result = TKeltoLoyaltyRewardItems{};
}

// The members are read without fallbacks, unlike those of a purchase item. The items are appended
// to the list, so a second Read without Initialize would add to the first one's.
void TEligibleRewardItemsReturnData::Read(const JsonValue& data) {
  Result.CustomerID = ReadInt64("customerID", data);
  Result.KeltoRewardID = ReadString("kelto_reward_id", data);
  Result.KeltoRewardSource = ReadString("kelto_reward_source", data);
  Result.CustomerAddressRequired = ReadBoolean("customer_address_required", data);
  Result.CustomerEmailRequired = ReadBoolean("customer_email_required", data);
  for (const JsonValue* e : GetJSONValueAsArray("eligibleItemArray", data)) {
    TKeltoLoyaltyRewardItem& item = Result.EligibleItemArray.emplace_back();
    item.KeltoItemID = ReadString("kelto_item_id", *e);
    item.ItemUPC = ReadString("item_upc", *e);
    item.ItemDescription = ReadString("item_description", *e);
  }
}

}  // namespace kl
