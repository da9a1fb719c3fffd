/*
 * Answers token requests and resource calls against one in-memory world built from a JSON fixture.
 * A client first gets a token from IssueToken; Call then maps that token to a store, parses the
 * request and runs the matching handler from Resources(), wrapping its result or error in an
 * envelope. Public methods that touch the world hold mutex_ for their whole run, and the private
 * helpers rely on the caller holding it.
 */
#include "service.h"

#include "resources.h"

namespace loyalty_sim {

namespace {

const std::string kTokenType = "bearer";

// An absent parameter reads as empty, so IssueToken rejects missing and blank ones alike.
std::string Param(const std::map<std::string, std::string>& params, const char* name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

ApiReply TokenFailure(int code) {
  return {{{"kelto_status", code}, {"kelto_status_message", StatusMessage(code)}}, code};
}

}  // namespace

// A null pointer leaves returnData out, while a pointer to a JSON null still writes the member.
Json Envelope(int code, const std::string& message, const Json* return_data) {
  Json body = {{"kelto_status", code}, {"kelto_status_message", message}};
  if (return_data != nullptr) body["returnData"] = *return_data;
  return body;
}

Service::Service(nlohmann::json fixture, std::int64_t token_lifetime_seconds)
    : fixture_(std::move(fixture)), token_lifetime_(token_lifetime_seconds) {
  Reset();
}

void Service::Reset() {
  // SeedPunches runs under this lock and must not take it again, because std::mutex is not
  // recursive.
  std::lock_guard lock(mutex_);
  world_ = WorldFromJson(fixture_);
  SeedPunches();
}

// Seeded punches go through the same card logic as posted ones, so fixture cards are consistent.
void Service::SeedPunches() {
  Context ctx{world_, clock_.Now(), ""};
  for (const auto& seed : world_.seed_punches) {
    Customer* customer = world_.CustomerByNumber(seed.customer_id);
    const Item* item = world_.ItemByCode(seed.item_code);
    if (customer == nullptr || item == nullptr) continue;
    Customer holder = *customer;
    // An item listed by two programs is punched `count` times in each, so a count of 3 makes 6
    // PunchCard calls.
    for (auto& program : world_.frequent_buyer_programs) {
      bool buys = false;
      for (const auto& code : program.purchase_items)
        buys = buys || SameItemCode(code, item->item_code);
      if (!buys) continue;
      for (int i = 0; i < seed.count; ++i) {
        std::string pos_id =
            "SEED-" + std::to_string(seed.customer_id) + "-" + std::to_string(i + 1);
        Punch punch{world_.NextId("FB"),      pos_id, item->item_code, "",
                    holder.kelto_customer_id, "",     ctx.now};
        FrequentBuyerProgram copy = program;
        PunchCard(ctx, holder, copy, punch);
      }
    }
  }
}

ApiReply Service::IssueToken(const std::map<std::string, std::string>& params) {
  std::lock_guard lock(mutex_);
  std::string username = Param(params, "username");
  std::string password = Param(params, "password");
  std::string grant_type = Param(params, "grant_type");
  std::string client_id = Param(params, "client_id");
  if (username.empty() || password.empty() || client_id.empty() || grant_type != "password") {
    return TokenFailure(status::kIncompleteRequest);
  }
  if (client_id != world_.client_id) return TokenFailure(status::kInvalidClientId);
  const StoreAccount* account = nullptr;
  for (const auto& s : world_.stores) {
    if (s.username == username && s.password == password) account = &s;
  }
  if (account == nullptr) return TokenFailure(status::kInvalidCredentials);
  UnixTime now = clock_.Now();
  // The stored expiry is a point in time, but the reply gives a duration: at now 1000 with a
  // lifetime of 3600, the token holds 4600 and the client reads 3600.
  Token token{world_.NextId("SIMTOKEN"), username, now, now + token_lifetime_};
  world_.tokens.push_back(token);
  return {{{"access_token", token.access_token},
           {"token_type", kTokenType},
           {"created", token.created},
           {"expires", token_lifetime_}},
          status::kSuccess};
}

std::string Service::Authorize(const std::string& authorization, UnixTime now) {
  auto blank = authorization.find(' ');
  if (blank == std::string::npos || !EqualsIgnoreCase(authorization.substr(0, blank), kTokenType)) {
    throw ServiceError(status::kInvalidToken);
  }
  std::string value = authorization.substr(blank + 1);
  for (const auto& token : world_.tokens) {
    if (token.access_token != value) continue;
    // The expiry second itself counts as expired, which lets ExpireAllTokens work by setting
    // expires_at to the current time.
    if (now >= token.expires_at) throw ServiceError(status::kTokenExpired);
    for (const auto& s : world_.stores) {
      if (s.username == token.username) return s.store_code;
    }
  }
  // Also reached when a token matches but no store account has its username.
  throw ServiceError(status::kInvalidToken);
}

bool Service::IsResource(const std::string& resource) const {
  return Resources().count(resource) != 0;
}

ApiReply Service::Call(const std::string& resource, const std::optional<std::string>& json_data,
                       const std::string& authorization, const ElementFaults* element_faults) {
  std::lock_guard lock(mutex_);
  UnixTime now = clock_.Now();
  try {
    std::string store_code = Authorize(authorization, now);
    Json request = Json::object();
    if (json_data) {
      // With exceptions turned off, malformed text gives a discarded value, answered with 400 just
      // like JSON that is not an object.
      request = Json::parse(*json_data, nullptr, false);
      if (request.is_discarded() || !request.is_object()) {
        throw ServiceError(status::kIncompleteRequest);
      }
    }
    Context ctx{world_, now, store_code, element_faults};
    // A failing call leaves no trace, as if the service ran it in one database transaction.
    World before = world_;
    try {
      // An unknown resource makes at() throw and ends as code -1, so callers need IsResource to
      // tell it apart.
      Json data = Resources().at(resource)(ctx, request);
      return {Envelope(status::kSuccess, StatusMessage(status::kSuccess), &data), status::kSuccess};
    } catch (const ServiceError&) {
      // This handler must precede the std::exception one, since ServiceError derives from that and
      // its code would turn into -1. The rollback also restores id_counters, so ids drawn by the
      // failed call are handed out again.
      world_ = std::move(before);
      throw;
    } catch (const std::exception&) {
      world_ = std::move(before);
      throw ServiceError(-1);
    }
  } catch (const ServiceError& e) {
    const Json* data = e.return_data().is_null() ? nullptr : &e.return_data();
    return {Envelope(e.code(), StatusMessage(e.code()), data), e.code()};
  }
}

nlohmann::json Service::Dump() {
  std::lock_guard lock(mutex_);
  nlohmann::json dump = WorldToJson(world_);
  dump["clock"] = {{"now", FormatDateTime(clock_.Now())}, {"pinned", clock_.IsPinned()}};
  dump["token_lifetime"] = token_lifetime_;
  return dump;
}

void Service::ExpireAllTokens() {
  std::lock_guard lock(mutex_);
  for (auto& token : world_.tokens) token.expires_at = clock_.Now();
}

}  // namespace loyalty_sim
