/*
 * Builds the request texts of the offers operations and reads their replies into records. A
 * request function chains the members of its parameter record on a TRequestText and returns the
 * finished text. On the reply side Read fills or appends to the parser's records and never clears
 * them, so Initialize has to run before it, as SendAndLoad sees to. Members read through a
 * function ending in "Or" bring a value to use in their place; the others are expected in the
 * reply.
 */
#include "api/offers_messages.h"

#include "api/program_messages.h"
#include "api/request_text.h"

namespace kl {

using R = TKeltoLoyaltyAPIReturnData;

std::string ListOffersRequest(const TListOffersParamsRec& p) {
  return TRequestText().Location(p.LocationID).Text();
}

std::string MFGProgramDetailsLiteRequest(const TMFGProgramDetailsLiteParamsRec& p) {
  return TRequestText().String("kelto_program_id", p.KeltoProgramID).Location(p.LocationID).Text();
}

// ItemQty is -1 unless the caller sets it, and as that is not positive, item_qty is then left out.
// KeltoOfferID likewise goes out only when set.
std::string AddOfferTransactionRequest(const TAddOfferTransactionParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("transactionID", p.TransactionID)
      .String("item_code", p.ItemCode)
      .IntegerIfPositive("item_qty", p.ItemQty)
      .StringIfSet("kelto_offer_id", p.KeltoOfferID)
      .Location(p.LocationID)
      .Text();
}

std::string RemoveOfferTransactionRequest(const TRemoveOfferTransactionParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("transactionID", p.TransactionID)
      .Location(p.LocationID)
      .Text();
}

std::string AddOfferRedemptionRequest(const TAddOfferRedemptionParamsRec& p) {
  TRequestText request;
  request.Integer("customerID", p.CustomerID)
      .String("kelto_reward_id", p.KeltoRewardID)
      .StringIfSet("kelto_item_id", p.KeltoItemID);
  // The chain above stops short of Text() because RedemptionRequestText takes the begun request
  // together with the record and returns the finished text.
  return RedemptionRequestText(request, p);
}

namespace {

// Some replies spell the member "transacton_status_message"; a missing member is reported
// under its proper name.
std::string MessageMemberName(const JsonValue& e) {
  // The proper spelling is tried first, so it wins in an element that has both.
  if (R::HasMember("transaction_status_message", e)) return "transaction_status_message";
  if (R::HasMember("transacton_status_message", e)) return "transacton_status_message";
  return "transaction_status_message";
}

// Runs only for a unit that earned a reward. A missing flag counts as not required and a missing
// list gives no items, but an item that is listed is expected to have its three members.
void ReadEarnedReward(const JsonValue& e, TOfferTransaction& t) {
  t.CustomerAddressRequired = R::ReadBooleanOr("customer_address_required", e, false);
  t.CustomerEmailRequired = R::ReadBooleanOr("customer_email_required", e, false);
  for (const JsonValue* item : R::GetJSONValueAsArrayOr("kelto_eligible_reward_items", e)) {
    TKeltoEligibleRewardItem& r = t.KeltoEligibleRewardItemsArray.emplace_back();
    r.KeltoItemID = R::ReadString("kelto_item_id", *item);
    r.ItemDescription = R::ReadString("item_description", *item);
    r.ItemUPC = R::ReadString("item_upc", *item);
  }
}

// The count and the program type are expected for an accepted unit, while rebate and reward are
// optional. The fallbacks equal the defaults of TOfferTransaction, so a missing member looks the
// same as one never read.
void ReadAcceptedUnit(const JsonValue& e, TOfferTransaction& t) {
  ReadUnitProgram(e, t);
  t.TransactionCount = R::ReadInteger("transaction_count", e);
  t.ProgramType = R::ReadString("program_type", e);
  t.RebateAmount = R::ReadDoubleOr("rebate_amount", e, -1);
  t.RebateItemCode = R::ReadStringOr("rebate_item_code", e, "");
  t.RebateItemDescription = R::ReadStringOr("rebate_item_description", e, "");
  t.KeltoRewardID = R::ReadStringOr("kelto_reward_id", e, "-1");
  // A unit without kelto_reward_id gets "-1" and skips this step, so its item list stays empty and
  // both flags stay false.
  if (t.KeltoRewardID != "-1") ReadEarnedReward(e, t);
}

}  // namespace

void TAddOfferTransactionReturnData::Initialize() {
  R::Initialize();
  Transactions.clear();
}

void TAddOfferTransactionReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : JSONValueAsArray("returnData", data)) {
    // The reference stays valid for the whole turn of the loop because nothing else is appended to
    // Transactions before the next element.
    TOfferTransaction& t = Transactions.emplace_back();
    t.TransactionStatusMessage = typos_.CorrectTypos(ReadString(MessageMemberName(*e), *e));
    t.TransactionStatus = ReadInteger("transaction_status", *e);
    // A refused unit still gets its record, with status and message alone: its TransactionCount,
    // for instance, stays -1. The array therefore has one entry for each element of the reply.
    if (t.TransactionStatus == 100) ReadAcceptedUnit(*e, t);
  }
}

void TListOffersReturnData::Initialize() {
  R::Initialize();
  Offers.clear();
}

void TListOffersReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : GetJSONValueAsArray("program_list", data)) {
    TOffer& o = Offers.emplace_back();
    o.KeltoMFGID = ReadString("kelto_mfg_id", *e);
    o.KeltoMFGName = ReadString("kelto_mfg_name", *e);
    o.KeltoProgramID = ReadString("kelto_program_id", *e);
    o.KeltoProgramTitle = ReadString("kelto_program_title", *e);
    o.KeltoProgramLongDescription = ReadString("kelto_program_long_description", *e);
    o.KeltoProgramImage = ReadString("kelto_program_image", *e);
    // A missing date becomes 0, so code that compares dates has to treat 0 as no date rather than
    // as a very early one.
    o.KeltoProgramStartDate = ReadDateOr("kelto_program_start_date", *e, 0);
    o.KeltoProgramEndDate = ReadDateOr("kelto_program_end_date", *e, 0);
    for (const JsonValue* s : GetJSONValueAsArrayOr("subProgramArray", *e)) {
      TSubProgram& sub = o.SubProgramsArray.emplace_back();
      sub.SubProgramID = ReadString("sub_program_id", *s);
      sub.SubProgramTitle = ReadString("sub_program_title", *s);
    }
  }
}

void TMFGProgramDetailsLiteReturnData::Initialize() {
  R::Initialize();
  // The record is replaced whole, so a member added to it later is reset here without further
  // code.
  Result = TMFGProgramDetailsLite{};
}

void TMFGProgramDetailsLiteReturnData::Read(const JsonValue& data) {
  Result.KeltoMFGProgramID = ReadString("kelto_mfg_program_id", data);
  Result.ProgramCalculationType = ReadString("program_calculation_type", data);
}

}  // namespace kl
