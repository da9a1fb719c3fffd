/*
 * Turns the parameter records of the customer operations into request texts and fills typed
 * results from the JSON of the replies. The request functions chain field writers on a
 * TRequestText and finish with Text(). On the reply side, Initialize empties a result object and
 * Read then fills it from the data value it is given. Where a reply holds lists, Read appends to
 * them, so Initialize has to run before the same object takes another reply. The customer status
 * reply is nested, and file-local helpers each read one element of its lists.
 */
#include "api/customer_messages.h"

#include "api/request_text.h"

namespace kl {

using R = TKeltoLoyaltyAPIReturnData;

// The names go through String and the contact fields through Nullable, so how a missing contact
// value is written is settled in TRequestText and not here. Text() has to end the chain, because
// the temporary builder is gone after the statement.
std::string AddCustomerRequest(const TAddCustomerParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("first_name", p.FirstName)
      .String("last_name", p.LastName)
      .Nullable("email_address", p.EmailAddr)
      .Nullable("address", p.Address)
      .Nullable("city", p.City)
      .Nullable("state", p.State)
      .Nullable("zip", p.Zip)
      .Nullable("phone", p.Phone)
      .Location(p.LocationID)
      .Text();
}

// Uses a named builder instead of one chain because two of the fields depend on flags in the
// record.
std::string CustomerStatusRequest(const TCustomerStatusParamsRec& p) {
  TRequestText text;
  text.Integer("customerID", p.CustomerID);
  // The flag decides, not the value: with UseCompletedCards set, a CompletedCards of 0 is still
  // written, and with it clear the default of -1 stays out of the request.
  if (p.UseCompletedCards) text.Integer("completed_cards", p.CompletedCards);
  if (p.UseKeltoMfgProgramID) text.String("kelto_mfg_program_id", p.KeltoMfgProgramID);
  return text.Location(p.LocationID).Text();
}

std::string LinkCustomerRequest(const TLinkCustomerParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("kelto_customer_id", p.KeltoCustomerID)
      .Location(p.LocationID)
      .Text();
}

std::string SearchCustomerByNameRequest(const TSearchCustomerByNameParamsRec& p) {
  return TRequestText()
      .String("first_name", p.FirstName)
      .String("last_name", p.LastName)
      .Location(p.LocationID)
      .Text();
}

// Either search key may be left empty by the caller; nothing here checks that at least one is
// filled.
std::string SearchCustomerRequest(const TSearchCustomerByPhoneOrEmailParamsRec& p) {
  return TRequestText()
      .Nullable("email_address", p.Email)
      .Nullable("phone", p.Phone)
      .Location(p.LocationID)
      .Text();
}

// Carries just the customer and the location. The text is the same for both operations, so the
// operation name sent with it is what tells them apart.
std::string SendMessageRequest(const TSendEmailParamsRec& p) {
  return TRequestText().Integer("customerID", p.CustomerID).Location(p.LocationID).Text();
}

// Calls the base version first because this override replaces it; without that call the base part
// would keep its state from the previous reply.
void TAddCustomerReturnData::Initialize() {
  R::Initialize();
  KeltoCustomerID.clear();
}

void TAddCustomerReturnData::Read(const JsonValue& data) {
  KeltoCustomerID = ReadString("kelto_customer_id", data);
}

namespace {

// Builds the purchase apart from the card, so ReadCard appends it once all its fields are read. If
// a read throws, the half-read purchase is dropped.
TCustomerStatusCardPurchase ReadCardPurchase(const JsonValue& e) {
  TCustomerStatusCardPurchase p;
  p.TransactionID = R::ReadString("imported_transaction_id", e);
  p.KeltoTransID = R::ReadString("kelto_transaction_id", e);
  p.ItemCode = R::ReadString("item_code", e);
  p.ItemDescription = R::ReadString("item_description", e);
  p.PurchaseDate = R::ReadDate("purchase_date", e);
  return p;
}

TCustomerCardFreeGood ReadFreeGood(const JsonValue& e) {
  TCustomerCardFreeGood g;
  g.KeltoRewardID = R::ReadString("kelto_reward_id", e);
  g.KeltoItemID = R::ReadString("kelto_item_id", e);
  g.ItemDescription = R::ReadString("item_description", e);
  g.FreeQty = R::ReadInteger("free_qty", e);
  // The fallback 0 means "no date", so a free good can come without a redemption date, whereas
  // purchase_date above is read without a fallback.
  g.RedeemedOn = R::ReadDateOr("redeemed_on", e, 0);
  return g;
}

// Fills the card in place so that what was read before a failure stays.
void ReadCard(const JsonValue& e, TCustomerKeltoCardData& c) {
  c.KeltoProgramID = R::ReadString("kelto_program_id", e);
  c.KeltoProgramSource = R::ReadString("kelto_program_source", e);
  c.KeltoProgramTitle = R::ReadString("kelto_program_title", e);
  c.KeltoProgramLongDescription = R::ReadString("kelto_program_long_description", e);
  c.KeltoProgramImage = R::ReadString("kelto_program_image", e);
  c.KeltoMfgName = R::ReadString("kelto_mfg_name", e);
  c.KeltoCardID = R::ReadString("kelto_card_id", e);
  c.KeltoCardStatus = R::ReadString("kelto_card_status", e);
  c.CardPurchaseRequiredCount = R::ReadInteger("card_purchase_required_count", e);
  c.CardRewardCount = R::ReadInteger("card_reward_count", e);
  // The card's own fields come before its lists, so a failure in a purchase or free good leaves
  // the ids, titles and counts already set. Both loops append and expect a fresh card.
  for (const JsonValue* p : R::GetJSONValueAsArrayOr("cardPurchases", e)) {
    c.CardPurchases.push_back(ReadCardPurchase(*p));
  }
  for (const JsonValue* g : R::GetJSONValueAsArrayOr("cardFreeGoods", e)) {
    c.CardFreeGoods.push_back(ReadFreeGood(*g));
  }
}

TCustomerStatusOfferReward ReadOfferReward(const JsonValue& e) {
  TCustomerStatusOfferReward r;
  r.OfferRewardTitle = R::ReadString("offer_title", e);
  r.RewardMessage = R::ReadStringOr("offer_message", e, "");
  r.RewardType = R::ReadStringOr("offer_type", e, "");
  // The id falls back to the text "-1" and not to an empty string as the message and type do, so a
  // test for a missing id has to compare with "-1".
  r.OfferRewardID = R::ReadStringOr("offer_reward_id", e, "-1");
  r.RebateAmount = R::ReadDoubleOr("rebate_amount", e, 0);
  r.RewardExpires = R::ReadDate("offer_expires", e);
  return r;
}

TCustomerKeltoPointsTransaction ReadPointsTransaction(const JsonValue& e) {
  TCustomerKeltoPointsTransaction t;
  t.TransactionID = R::ReadString("kelto_points_transaction_id", e);
  t.Description = R::ReadString("pointsDescription", e);
  t.TransDate = R::ReadDate("pointsDate", e);
  t.Qty = R::ReadDouble("pointsQty", e);
  t.Total = R::ReadDouble("totalPoints", e);
  return t;
}

TPointsReward ReadEligibleReward(const JsonValue& e) {
  TPointsReward r;
  r.PointsRequired = 0;
  r.KeltoPointsRewardID = R::ReadString("kelto_points_reward_id", e);
  r.RewardTitle = R::ReadString("pointsRewardTitle", e);
  r.PointsRequired = R::ReadDouble("pointsRequired", e);
  r.RewardType = R::ReadString("reward_type", e);
  r.RewardValue = R::ReadString("reward_value", e);
  return r;
}

}  // namespace

void TCustomerStatusReturnData::Initialize() {
  R::Initialize();
  // Assigning a fresh record puts CustomerID back to -1 and the balance to 0, and empties all four
  // lists in one step.
  Result = TCustomerStatusResultRec{};
}

void TCustomerStatusReturnData::Read(const JsonValue& data) {
  TCustomerStatusResultRec& r = Result;
  r.CustomerID = ReadInt64("customerID", data);
  r.KeltoCustID = ReadString("kelto_customer_id", data);
  r.FirstName = ReadString("first_name", data);
  r.LastName = ReadString("last_name", data);
  r.EmailAddr = ReadString("email_address", data);
  r.Phone = ReadString("phone", data);
  r.Address = ReadString("address", data);
  r.City = ReadString("city", data);
  r.State = ReadString("state", data);
  r.Zip = ReadString("zip", data);
  r.EmailStatus = ReadString("email_status", data);
  // Read with a fallback, unlike the fields around it, so SMSStatus may be empty in a reply that
  // is otherwise complete.
  r.SMSStatus = ReadStringOr("sms_status", data, "");
  r.CustomerURL = ReadString("customer_url", data);
  for (const JsonValue* card : GetJSONValueAsArrayOr("keltoCardData", data)) {
    // emplace_back puts the empty card into CardData before ReadCard fills it, so a card whose
    // reading stops midway is still in the list. The loops below push finished entries instead.
    ReadCard(*card, r.CardData.emplace_back());
  }
  for (const JsonValue* e : GetJSONValueAsArrayOr("keltoOfferRewards", data)) {
    r.OfferRewards.push_back(ReadOfferReward(*e));
  }
  for (const JsonValue* e : GetJSONValueAsArrayOr("keltoPointsTransactions", data)) {
    r.PointsTransactions.push_back(ReadPointsTransaction(*e));
  }
  for (const JsonValue* e : GetJSONValueAsArrayOr("keltoPointsEligibleRewards", data)) {
    r.PointsEligibleRewards.push_back(ReadEligibleReward(*e));
  }
  // Read last, so if an earlier read throws, PointsBalance stays at the 0 set by Initialize.
  r.PointsBalance = ReadDoubleOr("keltoPointsBalance", data, 0);
}

void TSearchCustomerByNameReturnData::Initialize() {
  R::Initialize();
  Results.clear();
}

void TSearchCustomerByNameReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : GetJSONValueAsArray("customerArray", data)) {
    TSearchCustomerByNameResult c;
    c.KeltoCustomerID = ReadString("kelto_customer_id", *e);
    c.FirstName = ReadString("first_name", *e);
    c.LastName = ReadString("last_name", *e);
    c.Phone = ReadString("phone", *e);
    c.Email = ReadString("email_address", *e);
    // Appended after its last field is read, so Results holds whole customers only. c is not used
    // again in this pass and can be moved from.
    Results.push_back(std::move(c));
  }
}

void TSearchCustomerByPhoneOrEmailReturnData::Initialize() {
  R::Initialize();
  Results = TSearchCustomerByPhoneOrEmailResults{};
}

// One customer stands at the top level of the reply and further ones may follow in customerArray.
// The top-level fields are read first and do not depend on the list, which may add nothing to
// Customers.
void TSearchCustomerByPhoneOrEmailReturnData::Read(const JsonValue& data) {
  Results.KeltoCustomerID = ReadString("kelto_customer_id", data);
  Results.FirstName = ReadString("first_name", data);
  Results.LastName = ReadString("last_name", data);
  for (const JsonValue* e : GetJSONValueAsArrayOr("customerArray", data)) {
    TSearchCustomerByPhoneOrEmailRec c;
    c.KeltoCustomerID = ReadString("kelto_customer_id", *e);
    c.FirstName = ReadString("first_name", *e);
    c.LastName = ReadString("last_name", *e);
    Results.Customers.push_back(std::move(c));
  }
}

}  // namespace kl
