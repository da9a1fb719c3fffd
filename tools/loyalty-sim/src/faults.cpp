/*
 * Holds the rules that make requests fail and reshapes replies to match. FaultFromJson checks a
 * rule, Add numbers and stores it, and Take picks the rules that hit a request and hands out
 * copies, so ApplyBodyFaults can work on a reply without the table's lock. Hold parks the calling
 * thread while a rule named by its id is still in the table. Rules, counts and the stop flag share
 * one mutex, and changes that can release a parked thread are signalled on changed_.
 */
#include "faults.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace loyalty_sim {

namespace {

// One table serves both directions, kind to name and name to kind. Each FaultKind needs an entry,
// because FaultKindName dereferences its search result unchecked.
const std::vector<std::pair<FaultKind, std::string>>& KindNames() {
  static const std::vector<std::pair<FaultKind, std::string>> kNames = {
      {FaultKind::kLatency, "latency"},
      {FaultKind::kStatus, "status"},
      {FaultKind::kHttpStatus, "http_status"},
      {FaultKind::kNotJson, "not_json"},
      {FaultKind::kMalformedJson, "malformed_json"},
      {FaultKind::kDrop, "drop"},
      {FaultKind::kStatusAsString, "status_as_string"},
      {FaultKind::kNoReturnData, "no_return_data"},
      {FaultKind::kTypoMessage, "typo_message"},
      {FaultKind::kTypoMember, "typo_member"},
      {FaultKind::kElementStatus, "element_status"},
      {FaultKind::kReturnData, "return_data"},
      {FaultKind::kStall, "stall"},
  };
  return kNames;
}

void RenameMember(Json& element, const std::string& from, const std::string& to) {
  if (!element.is_object() || !element.contains(from)) return;
  // Copied rather than referenced, since the erase below destroys the original.
  Json value = element[from];
  element.erase(from);
  element[to] = value;
}

// "returnData" may be a list of elements or one lone object, which counts as a single element.
// Anything else, null included, is left alone.
void ForEachElement(Json& body, const std::function<void(Json&)>& fn) {
  if (!body.contains("returnData")) return;
  Json& data = body["returnData"];
  if (data.is_array()) {
    for (auto& element : data) fn(element);
  } else if (data.is_object()) {
    fn(data);
  }
}

void UseTypoMessages(Json& body) {
  auto retype = [](Json& object, const char* code_member, const char* message_member) {
    if (!object.is_object() || !object.contains(code_member) || !object[code_member].is_number()) {
      return;
    }
    std::string typo = TypoMessage(object[code_member].get<int>());
    // An empty result means there is no misspelling for this code, so the message already in place
    // stays.
    if (!typo.empty()) object[message_member] = typo;
  };
  retype(body, "kelto_status", "kelto_status_message");
  ForEachElement(body,
                 [&](Json& e) { retype(e, "transaction_status", "transaction_status_message"); });
}

// A number and its text form count as the same value ("1001" and 1001).
bool SameValue(const nlohmann::json& a, const nlohmann::json& b) {
  if (a == b) return true;
  auto number_as_text = [](const nlohmann::json& number, const nlohmann::json& text) {
    if (!number.is_number() || !text.is_string()) return false;
    // With exceptions turned off, text that is not JSON comes back as a discarded value. So "1001"
    // equals 1001, while "abc" and "01001" (JSON allows no leading zero) match no number.
    auto parsed = nlohmann::json::parse(text.get<std::string>(), nullptr, false);
    return !parsed.is_discarded() && parsed.is_number() && parsed == number;
  };
  return number_as_text(a, b) || number_as_text(b, a);
}

// Searches depth first through objects and arrays. A member with the right name but another value
// does not end the search, as a deeper one may still match: {"id": 1, "items": [{"id": 2}]} holds
// "id" 2.
bool HoldsMember(const nlohmann::json& node, const std::string& name, const nlohmann::json& value) {
  if (node.is_object()) {
    auto it = node.find(name);
    if (it != node.end() && SameValue(*it, value)) return true;
  }
  if (!node.is_structured()) return false;
  return std::any_of(node.begin(), node.end(),
                     [&](const nlohmann::json& child) { return HoldsMember(child, name, value); });
}

std::vector<std::optional<int>> StatusesFromJson(const nlohmann::json& j) {
  if (!j.contains("statuses") || !j["statuses"].is_array() || j["statuses"].empty()) {
    throw std::invalid_argument("fault kind element_status needs a \"statuses\" array");
  }
  std::vector<std::optional<int>> statuses;
  for (const auto& s : j["statuses"]) {
    if (s.is_null()) {
      // Null still takes up a place, because statuses are matched to elements by position: [null,
      // 5] leaves the first element alone and gives the second status 5.
      statuses.emplace_back();
    } else if (s.is_number_integer()) {
      statuses.emplace_back(s.get<int>());
    } else {
      throw std::invalid_argument("\"statuses\" holds status codes or null");
    }
  }
  return statuses;
}

// Whether a rule with a rate spoils this request. A rate of 1 draws nothing, so rules without
// one keep their exact behaviour.
bool Drawn(Fault& f) {
  if (f.rate >= 1.0) return true;
  // 53 random bits as a fraction in [0, 1): the same on every standard library.
  const double draw = static_cast<double>(f.draws() >> 11) * 0x1.0p-53;
  // The draw can be 0 but never 1, so a rate of 0 never fires, and a rate of 0.25 fires for the
  // lowest quarter of the draws.
  return draw < f.rate;
}

}  // namespace

const std::string& FaultKindName(FaultKind kind) {
  auto it = std::find_if(KindNames().begin(), KindNames().end(),
                         [&](const auto& entry) { return entry.first == kind; });
  return it->second;
}

// Each member is looked up on its own, so two members may be found in different nested objects. An
// empty match accepts every request.
bool RequestMatches(const nlohmann::json& match, const nlohmann::json& request) {
  for (const auto& [name, value] : match.items()) {
    if (!HoldsMember(request, name, value)) return false;
  }
  return true;
}

Fault FaultFromJson(const nlohmann::json& j) {
  Fault fault;
  fault.resource = j.value("resource", "*");
  std::string kind = j.at("kind").get<std::string>();
  auto it = std::find_if(KindNames().begin(), KindNames().end(),
                         [&](const auto& entry) { return entry.second == kind; });
  if (it == KindNames().end()) throw std::invalid_argument("unknown fault kind: " + kind);
  fault.kind = it->first;
  fault.times = j.value("times", -1);
  fault.latency_ms = j.value("latency_ms", 0);
  fault.status = j.value("status", 0);
  if (j.contains("message")) fault.message = j.at("message").get<std::string>();
  fault.after_processing = j.value("after_processing", false);
  if (fault.kind == FaultKind::kStall && fault.after_processing) {
    throw std::invalid_argument(
        "fault kind stall never lets the request take effect: \"after_processing\" must be false");
  }
  fault.skip = j.value("skip", 0);
  if (fault.skip < 0) throw std::invalid_argument("\"skip\" must not be negative");
  if (j.contains("match")) {
    if (!j["match"].is_object()) throw std::invalid_argument("\"match\" must be an object");
    fault.match = j["match"];
  }
  fault.rate = j.value("rate", 1.0);
  // Put as a negated range so that NaN, which fails every comparison, is rejected too.
  if (!(fault.rate >= 0.0 && fault.rate <= 1.0)) {
    throw std::invalid_argument("\"rate\" must lie between 0 and 1");
  }
  fault.seed = j.value("seed", std::uint64_t{0});
  // Seeding here means that adding the same rule again replays the same sequence of draws.
  fault.draws.seed(fault.seed);
  if (fault.kind == FaultKind::kElementStatus) fault.statuses = StatusesFromJson(j);
  if (fault.kind == FaultKind::kReturnData) {
    if (!j.contains("return_data")) {
      throw std::invalid_argument("fault kind " + kind + " needs \"return_data\"");
    }
    fault.return_data = j.at("return_data");
  }
  // 0 is also the default when "status" is absent, so an explicit 0 is refused as well.
  if ((fault.kind == FaultKind::kStatus || fault.kind == FaultKind::kHttpStatus) &&
      fault.status == 0) {
    throw std::invalid_argument("fault kind " + kind + " needs \"status\"");
  }
  return fault;
}

// Reports the rule with its running counts; "times" and "skip" show what is left, not what was
// first asked for. A message that was never set and an empty one both come out as "".
nlohmann::json FaultToJson(const Fault& fault) {
  nlohmann::json statuses = nlohmann::json::array();
  for (const auto& s : fault.statuses) statuses.push_back(s ? nlohmann::json(*s) : nullptr);
  return {{"resource", fault.resource},
          {"kind", FaultKindName(fault.kind)},
          {"times", fault.times},
          {"latency_ms", fault.latency_ms},
          {"status", fault.status},
          {"message", fault.message.value_or("")},
          {"after_processing", fault.after_processing},
          {"skip", fault.skip},
          {"match", fault.match},
          {"statuses", statuses},
          {"return_data", fault.return_data},
          {"rate", fault.rate},
          {"seed", fault.seed},
          {"applied", fault.applied},
          {"applied_to", fault.applied_to},
          {"held", fault.held}};
}

void FaultTable::Add(Fault fault) {
  std::lock_guard lock(mutex_);
  // Ids are not reused, even after Clear, so a request held by an old rule cannot be caught by a
  // newer one.
  fault.id = next_id_++;
  faults_.push_back(std::move(fault));
}

void FaultTable::Clear() {
  {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }
  changed_.notify_all();
}

nlohmann::json FaultTable::ToJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& f : faults_) list.push_back(FaultToJson(f));
  return list;
}

// A rule is tested in a fixed order: resource, match, skip, then the draw. Only a request that
// passes them all uses up one of its times. With skip 1, times 2 and rate 1, the first matching
// request passes untouched, the next two are spoilt and the rule is gone. Several rules can hit
// the same request.
std::vector<Fault> FaultTable::Take(const std::string& resource, const nlohmann::json& request) {
  std::lock_guard lock(mutex_);
  std::vector<Fault> taken;
  for (auto& f : faults_) {
    if (f.resource != "*" && f.resource != resource) continue;
    if (!RequestMatches(f.match, request)) continue;
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (!Drawn(f)) continue;
    ++f.applied;
    ++f.applied_to[resource];
    // The copy is made before the countdown, so its "times" still includes this use.
    taken.push_back(f);
    if (f.times > 0) --f.times;
  }
  // Erased after the loop, as removing entries inside it would upset the iteration. A rule with
  // times -1 is never counted down, so it stays until Clear.
  if (std::erase_if(faults_, [](const Fault& f) { return f.times == 0; }) > 0) {
    changed_.notify_all();
  }
  return taken;
}

std::vector<Fault> FaultTable::TakeStalls() {
  std::lock_guard lock(mutex_);
  std::vector<Fault> taken;
  for (auto& f : faults_) {
    // There is no request JSON to compare here, so a rule with a match cannot be judged and is
    // passed over.
    if (f.resource == "*" && f.kind == FaultKind::kStall && f.match.empty()) taken.push_back(f);
  }
  return taken;
}

// The caller must already hold mutex_; it is not recursive, so locking it here again would
// deadlock. An empty list of ids is never in force.
bool FaultTable::InForce(const std::vector<std::uint64_t>& ids) const {
  return std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) {
    return std::find(ids.begin(), ids.end(), f.id) != ids.end();
  });
}

void FaultTable::CountHeld(const std::vector<std::uint64_t>& ids, int change) {
  // The total moves once per request, while every rule named by the ids moves too. A request held
  // by two rules adds 1 to held_ and 1 to each rule.
  held_ += change;
  for (auto& f : faults_) {
    if (std::find(ids.begin(), ids.end(), f.id) != ids.end()) f.held += change;
  }
}

void FaultTable::Hold(const std::vector<std::uint64_t>& ids, const std::function<bool()>& gave_up) {
  // The client's hang-up raises no event here, so it is looked for between waits.
  constexpr auto kLookForHangUp = std::chrono::milliseconds(20);
  std::unique_lock lock(mutex_);
  if (stopped_ || !InForce(ids)) return;
  CountHeld(ids, +1);
  while (!stopped_ && InForce(ids)) {
    // Waiting releases the mutex, so rules can be cleared or the table stopped meanwhile; that is
    // why both are tested again before the client is asked about. gave_up runs with the mutex held
    // and must not call back into this table.
    changed_.wait_for(lock, kLookForHangUp);
    if (!stopped_ && InForce(ids) && gave_up()) break;
  }
  // Every way out of the loop passes here, which balances the count taken above. Rules erased in
  // the meantime are simply not found.
  CountHeld(ids, -1);
}

long FaultTable::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void FaultTable::Stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is never reset, so later calls to Hold return at once.
    stopped_ = true;
  }
  changed_.notify_all();
}

void ApplyBodyFaults(const std::vector<Fault>& faults, Json& body) {
  // Messages are respelt while the status is still a number, so the order is fixed.
  static const FaultKind kOrder[] = {FaultKind::kReturnData, FaultKind::kTypoMessage,
                                     FaultKind::kTypoMember, FaultKind::kNoReturnData,
                                     FaultKind::kStatusAsString};
  // The order of kinds decides, not the order of the rules: a reply given both a replacement
  // "returnData" and its removal ends up without one.
  for (FaultKind kind : kOrder) {
    bool wanted =
        std::any_of(faults.begin(), faults.end(), [&](const Fault& f) { return f.kind == kind; });
    if (!wanted) continue;
    switch (kind) {
      case FaultKind::kReturnData:
        for (const auto& f : faults) {
          // When several rules replace the data, the last one in the list wins.
          if (f.kind == kind) body["returnData"] = f.return_data;
        }
        break;
      case FaultKind::kStatusAsString:
        if (body.contains("kelto_status")) {
          // dump() writes the number as text, so 7 becomes "7".
          body["kelto_status"] = body["kelto_status"].dump();
        }
        break;
      case FaultKind::kNoReturnData:
        body.erase("returnData");
        break;
      case FaultKind::kTypoMessage:
        UseTypoMessages(body);
        break;
      case FaultKind::kTypoMember:
        ForEachElement(body, [](Json& e) {
          RenameMember(e, "transaction_status_message", "transacton_status_message");
        });
        break;
      default:
        break;
    }
  }
}

void ApplyElementStatuses(const std::vector<std::optional<int>>& statuses, Json& body) {
  if (!body.contains("returnData") || !body["returnData"].is_array()) return;
  Json& elements = body["returnData"];
  // Stops at the shorter of the two lists: surplus statuses are ignored and surplus elements keep
  // their own.
  for (std::size_t i = 0; i < statuses.size() && i < elements.size(); ++i) {
    if (!statuses[i]) continue;
    int code = *statuses[i];
    Json& element = elements[i];
    // A success code keeps the element's other members and only rewrites its status and message;
    // any other code empties it first. A non-object is replaced in both cases, as it could not
    // take named members.
    if (code != status::kSuccess || !element.is_object()) element = Json::object();
    element["transaction_status"] = code;
    element["transaction_status_message"] = StatusMessage(code);
  }
}

}  // namespace loyalty_sim
