// Customer accounts, their link to the store's customer numbers, search and marketing messages.
#include <algorithm>

#include "fields.h"
#include "resources.h"

namespace loyalty_sim {

namespace {

struct ContactData {
  std::string first_name, last_name, email_address, address, city, state, zip, phone;
};

// Both names must be present as strings, though they may be empty. The other members come back as
// the empty text when absent or null, which the functions below read as "not given".
ContactData ReadContactData(const Json& request) {
  return {RequireString(request, "first_name"),     RequireString(request, "last_name"),
          OptionalString(request, "email_address"), OptionalString(request, "address"),
          OptionalString(request, "city"),          OptionalString(request, "state"),
          OptionalString(request, "zip"),           OptionalString(request, "phone")};
}

bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  // The size test comes first so that only a text at least as long as the prefix is cut and
  // compared. An empty prefix matches every text, which lets a name search leave one of its two
  // names blank.
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool SameEmail(const Customer& c, const std::string& email) {
  // Without the test for an empty address, accounts that have no e-mail address would all count as
  // sharing one.
  return !email.empty() && EqualsIgnoreCase(c.email_address, email);
}

bool SamePhone(const Customer& c, const std::string& phone) {
  // Phones are compared by what Digits makes of them, not as typed. A number that yields nothing
  // there matches nobody, so accounts without a phone do not collide with each other.
  return !Digits(phone).empty() && Digits(c.phone) == Digits(phone);
}

// Another account already holding the e-mail address or phone number blocks the change.
void CheckContactDataFree(World& world, const ContactData& data, const Customer* self) {
  // An empty address means the request does not change it, so there is nothing to validate.
  if (!data.email_address.empty() && !ValidEmail(data.email_address)) {
    throw ServiceError(status::kInvalidEmail);
  }
  for (const auto& other : world.customers) {
    // The account is recognised by its place in memory, not by its id, so self must point into
    // world.customers; a pointer to a copy would make the account collide with its own data. A
    // null self, used for a new account, skips nobody.
    if (&other == self) continue;
    if (SameEmail(other, data.email_address) || SamePhone(other, data.phone)) {
      throw ServiceError(status::kEmailOrPhoneInUse);
    }
  }
}

// Absent or null members leave the stored value as it is.
void ApplyContactData(Customer& customer, const ContactData& data) {
  // Names are required in the request and overwrite the stored ones even when empty, unlike the
  // fields below.
  customer.first_name = data.first_name;
  customer.last_name = data.last_name;
  auto keep_or_set = [](std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  };
  keep_or_set(customer.email_address, data.email_address);
  keep_or_set(customer.address, data.address);
  keep_or_set(customer.city, data.city);
  keep_or_set(customer.state, data.state);
  keep_or_set(customer.zip, data.zip);
  keep_or_set(customer.phone, data.phone);
}

Json CustomerIdReply(const Customer& customer) {
  return {{"kelto_customer_id", customer.kelto_customer_id}};
}

Json NameMatchJson(const Customer& c) {
  return {{"kelto_customer_id", c.kelto_customer_id},
          {"first_name", c.first_name},
          {"last_name", c.last_name},
          {"phone", c.phone},
          {"email_address", c.email_address}};
}

}  // namespace

// Every check that can refuse the request runs before an id is drawn and the account stored, so a
// refusal adds no customer.
Json AddCustomer(Context& ctx, const Json& request) {
  std::int64_t customer_id = RequireInt(request, "customerID");
  ContactData data = ReadContactData(request);
  RequestLocation(ctx, request);
  if (Customer* existing = ctx.world.CustomerByNumber(customer_id)) {
    // The error carries the id of the account that already holds this number, so the caller can go
    // on with that one.
    throw ServiceError(status::kCustomerExists, CustomerIdReply(*existing));
  }
  CheckContactDataFree(ctx.world, data, nullptr);
  Customer customer;
  customer.kelto_customer_id = ctx.world.NextId("KN");
  customer.customer_id = customer_id;
  ApplyContactData(customer, data);
  ctx.world.customers.push_back(customer);
  return CustomerIdReply(customer);
}

Json UpdateCustomer(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  ContactData data = ReadContactData(request);
  RequestLocation(ctx, request);
  // The check comes before any field is written: if the phone belongs to someone else, the new
  // name is not stored either. Passing the account itself lets a request repeat its own e-mail
  // address and phone without a conflict.
  CheckContactDataFree(ctx.world, data, &customer);
  ApplyContactData(customer, data);
  return CustomerIdReply(customer);
}

Json CustomerStatus(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  auto completed_cards = OptionalInt(request, "completed_cards");
  std::string program_filter = OptionalString(request, "kelto_mfg_program_id");
  RequestLocation(ctx, request);
  Json reply = {
      {"customerID", customer.customer_id},
      {"kelto_customer_id", customer.kelto_customer_id},
      {"first_name", customer.first_name},
      {"last_name", customer.last_name},
      {"email_address", customer.email_address},
      {"phone", customer.phone},
      {"address", customer.address},
      {"city", customer.city},
      {"state", customer.state},
      {"zip", customer.zip},
      {"email_status", customer.email_status},
      {"sms_status", customer.sms_status},
      {"customer_url", ctx.world.customer_url_base + customer.kelto_customer_id},
  };
  // An absent completed_cards counts as 0, which adds no redeemed cards. The program filter
  // narrows the cards and is also passed on for the offer rewards; the points sections are built
  // without it.
  reply["keltoCardData"] =
      CardDataJson(ctx, customer, program_filter, static_cast<int>(completed_cards.value_or(0)));
  reply["keltoOfferRewards"] = OfferRewardsJson(ctx, customer, program_filter);
  reply["keltoPointsTransactions"] = PointsTransactionsJson(ctx, customer);
  reply["keltoPointsEligibleRewards"] = EligiblePointsRewardsJson(ctx, customer);
  reply["keltoPointsBalance"] = customer.points_balance;
  return reply;
}

Json LinkCustomer(Context& ctx, const Json& request) {
  std::int64_t customer_id = RequireInt(request, "customerID");
  std::string kelto_id = RequireNonEmpty(request, "kelto_customer_id");
  RequestLocation(ctx, request);
  Customer* account = ctx.world.CustomerByKeltoId(kelto_id);
  if (account == nullptr) throw ServiceError(status::kNoCustomer);
  // Repeating a link that already exists succeeds. This has to come before the next test, which
  // would refuse it because the account is no longer unlinked.
  if (account->customer_id == customer_id) return CustomerIdReply(*account);
  // A link is one to one: the account must be free and the store's number must not belong to
  // another account.
  if (account->customer_id != kUnlinked || ctx.world.CustomerByNumber(customer_id) != nullptr) {
    throw ServiceError(status::kAlreadyLinked);
  }
  account->customer_id = customer_id;
  return CustomerIdReply(*account);
}

Json UnlinkCustomer(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string kelto_id = RequireNonEmpty(request, "kelto_customer_id");
  RequestLocation(ctx, request);
  // The store's number and the service's id must name the same account; a mismatch is refused
  // before the link is touched.
  if (customer.kelto_customer_id != kelto_id) throw ServiceError(status::kNoCustomer);
  // Only the link is cleared. The account stays in the world under its id and can be linked again
  // through LinkCustomer.
  customer.customer_id = kUnlinked;
  return CustomerIdReply(customer);
}

Json SearchCustomerByName(Context& ctx, const Json& request) {
  std::string first = RequireString(request, "first_name");
  std::string last = RequireString(request, "last_name");
  RequestLocation(ctx, request);
  // Two empty prefixes would match every customer, so at least one name must be given.
  if (first.empty() && last.empty()) throw ServiceError(status::kIncompleteRequest);
  Json matches = Json::array();
  for (const auto& c : ctx.world.customers) {
    // Both prefixes must match: first "Jo" with last "" finds John Smith and Joan Miller, while
    // "Jo" with "Sm" finds only John.
    if (StartsWithIgnoreCase(c.first_name, first) && StartsWithIgnoreCase(c.last_name, last)) {
      matches.push_back(NameMatchJson(c));
    }
  }
  if (matches.empty()) throw ServiceError(status::kNoCustomer);
  return {{"customerArray", matches}};
}

Json SearchCustomer(Context& ctx, const Json& request) {
  std::string email = OptionalString(request, "email_address");
  std::string phone = OptionalString(request, "phone");
  RequestLocation(ctx, request);
  // A phone without digits can match nobody, so it counts as not given.
  if (email.empty() && Digits(phone).empty()) throw ServiceError(status::kIncompleteRequest);
  // Holds the first match until an account matches on both counts; after that it stays. If A
  // matches by phone and then B and C match on both, best goes from A to B and C does not replace
  // it. All three are still listed in customerArray.
  const Customer* best = nullptr;
  Json matches = Json::array();
  for (const auto& c : ctx.world.customers) {
    bool by_email = SameEmail(c, email);
    bool by_phone = SamePhone(c, phone);
    if (!by_email && !by_phone) continue;
    matches.push_back({{"kelto_customer_id", c.kelto_customer_id},
                       {"first_name", c.first_name},
                       {"last_name", c.last_name}});
    // An account matching both the e-mail address and the phone beats one matching either.
    if (best == nullptr ||
        (by_email && by_phone && !(SameEmail(*best, email) && SamePhone(*best, phone)))) {
      best = &c;
    }
  }
  if (best == nullptr) throw ServiceError(status::kNoCustomer);
  return {{"kelto_customer_id", best->kelto_customer_id},
          {"first_name", best->first_name},
          {"last_name", best->last_name},
          {"customerArray", matches}};
}

Json SendEmail(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  RequestLocation(ctx, request);
  if (customer.email_address.empty()) throw ServiceError(status::kEmailRequired);
  if (!ValidEmail(customer.email_address)) throw ServiceError(status::kInvalidEmail);
  // Sending is simulated: the status is recorded on the account, where CustomerStatus reports it
  // later.
  customer.email_status = "sent";
  return {{"email_status", customer.email_status}};
}

Json SendSms(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  RequestLocation(ctx, request);
  // A disabled status is never overwritten here, because the request ends before the assignment
  // below.
  if (customer.sms_status == "disabled" || customer.phone.empty()) {
    throw ServiceError(status::kSmsNotEnabled);
  }
  // The carrier refuses anything shorter than a ten-digit number.
  if (Digits(customer.phone).size() < 10) throw ServiceError(status::kSmsNotSent);
  customer.sms_status = "sent";
  return {{"sms_status", customer.sms_status}};
}

}  // namespace loyalty_sim
