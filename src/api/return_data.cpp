/*
 * Converts the members of a JSON reply into typed values and runs a parser's Read under one error
 * policy. A reader looks its member up, converts it by its JSON kind and raises an exception
 * naming the member when that fails; Load and Element catch it and keep its text in LastError. A
 * reply comes either whole, through Load alone, or in pieces, through Start, then Element for the
 * array's elements, then Load. The streamed_ flag tells Load which of the two happened.
 */
#include "api/return_data.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "api/api_exception.h"

namespace kl {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Being noreturn, this and the other raising helpers can end a path in a function that must return
// a value.
[[noreturn]] void Missing(const std::string& name) {
  throw EKeltoAPIException("Parse error: Could not find JSON pair having the name " + Quoted(name) +
                           ".");
}

[[noreturn]] void NotSupported(const JsonValue& v, const char* target, const std::string& name) {
  throw EKeltoAPIException(std::string("Conversion error: Conversion from ") +
                           JsonKindName(v.kind()) + " to " + target +
                           " is not supported. JSON name is " + Quoted(name) + ".");
}

[[noreturn]] void NotValid(const JsonValue& v, const char* target, const std::string& name) {
  throw EKeltoAPIException("Conversion error: Value " + Quoted(v.text()) + " of a " +
                           JsonKindName(v.kind()) + " is not a valid " + target +
                           ". JSON name is " + Quoted(name) + ".");
}

const JsonValue* Lookup(const std::string& name, const JsonValue& in) { return in.Find(name); }

const JsonValue& Require(const std::string& name, const JsonValue& in) {
  const JsonValue* v = Lookup(name, in);
  if (v == nullptr) Missing(name);
  return *v;
}

// A number is converted from its own text, so the JSON values 12 and "12" give the same result.
bool IsText(const JsonValue& v) { return v.is_string() || v.is_number(); }

template <typename T>
bool ParseWhole(const std::string& text, T& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first character that does not fit, so the end is checked: "12abc"
  // would otherwise read as 12. Leading blanks and a leading plus are refused as well, and so is a
  // value beyond T's range, such as 3000000000 for a 32-bit integer.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseDecimal(const std::string& text, double& out) {
  // No hexadecimal, infinity or NaN: only what a decimal number looks like.
  for (char c : text) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E')) {
      return false;
    }
  }
  // Passing the loop is not enough: "1-2" holds only permitted characters and fails here, because
  // parsing stops after the 1.
  return ParseWhole(text, out) && std::isfinite(out);
}

// Booleans count as 1 and 0. Null, arrays and objects raise NotSupported, while text that is no
// whole number raises NotValid; "7.0" is such a text, since parsing stops at the point.
template <typename T>
T ToInteger(const JsonValue& v, const char* target, const std::string& name) {
  if (v.kind() == JsonKind::kTrue) return 1;
  if (v.kind() == JsonKind::kFalse) return 0;
  if (!IsText(v)) NotSupported(v, target, name);
  T out = 0;
  if (!ParseWhole(v.text(), out)) NotValid(v, target, name);
  return out;
}

double ToDouble(const JsonValue& v, const std::string& name) {
  if (v.kind() == JsonKind::kTrue) return 1;
  if (v.kind() == JsonKind::kFalse) return 0;
  if (!IsText(v)) NotSupported(v, "Double", name);
  double out = 0;
  if (!ParseDecimal(v.text(), out)) NotValid(v, "Double", name);
  return out;
}

TDateTime ToDate(const JsonValue& v, const std::string& name) {
  if (!IsText(v)) NotSupported(v, "TDate", name);
  std::optional<TDateTime> date = ParseIso8601(v.text());
  if (!date) NotValid(v, "TDate", name);
  return *date;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, which a plain char above 127 may be;
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

[[noreturn]] void NotBoolean(const JsonValue& v, const std::string& name) {
  std::string message = std::string("Conversion error: Value of a ") + JsonKindName(v.kind()) +
                        " cannot be converted to a Boolean. JSON Name is " + Quoted(name) + ".";
  if (!v.text().empty()) message += " JSON value is " + Quoted(v.text()) + ".";
  throw EKeltoAPIException(message);
}

bool ToBoolean(const JsonValue& v, const std::string& name) {
  if (v.kind() == JsonKind::kTrue) return true;
  if (v.kind() == JsonKind::kFalse) return false;
  if (!IsText(v)) NotSupported(v, "Boolean", name);
  // First the text as given must read as a boolean at all: true/false in any letter case, or a
  // number. Blanks around it are not part of either.
  const std::string given = Upper(v.text());
  double number = 0;
  const bool is_word = given == "TRUE" || given == "FALSE";
  if (!is_word && !ParseDecimal(given, number)) NotValid(v, "Boolean", name);
  // Then only the exact forms count.
  if (v.is_number()) {
    // Compared by value, so the JSON number 1.0 is true. The string "1.0" also passes the check
    // above, but then matches none of the exact texts below and ends in NotBoolean.
    if (number == 1) return true;
    if (number == 0) return false;
    NotBoolean(v, name);
  }
  const std::string text = Upper(Trimmed(v.text()));
  if (text == "TRUE" || text == "1") return true;
  if (text == "FALSE" || text == "0") return false;
  NotBoolean(v, name);
}

bool Absent(const JsonValue* v) { return v == nullptr || v->is_null(); }

}  // namespace

void TKeltoLoyaltyAPIReturnData::Initialize() {
  last_error_.clear();
  streamed_ = false;
}

// The flag is set after Initialize, which resets it. Initialize is virtual, so a parser that
// overrides it empties its own results here too.
void TKeltoLoyaltyAPIReturnData::Start() {
  Initialize();
  streamed_ = true;
}

void TKeltoLoyaltyAPIReturnData::Element(const JsonValue& element) {
  if (!last_error_.empty()) return;
  // Caught here so that a bad element does not throw through the code still reading the reply; the
  // message waits in last_error_ until Load returns false.
  try {
    ReadElement(element);
  } catch (const std::exception& e) {
    last_error_ = e.what();
  }
}

// Does nothing by default, so a parser that reads its reply whole need not override it.
void TKeltoLoyaltyAPIReturnData::ReadElement(const JsonValue&) {}

bool TKeltoLoyaltyAPIReturnData::Load(const JsonValue& return_data) {
  // What came element by element is read already: only its failure is left to tell.
  const bool streamed = streamed_;
  // Cleared at once, so that a later Load without a Start before it begins with empty results
  // again. Initialize is skipped for a streamed reply because it would discard the gathered
  // elements and the kept error.
  streamed_ = false;
  if (!streamed) Initialize();
  if (!last_error_.empty()) return false;
  try {
    // Runs after a streamed reply too, so the Read of a streaming parser must not clear what
    // ReadElement has gathered.
    Read(return_data);
    return true;
  } catch (const std::exception& e) {
    last_error_ = e.what();
    return false;
  }
}

// A member that is null counts as present here, although the "Or" readers treat it as missing.
bool TKeltoLoyaltyAPIReturnData::HasMember(const std::string& name, const JsonValue& in) {
  return Lookup(name, in) != nullptr;
}

// A missing member raises, but a null one gives an empty text. Booleans give "true" or "false";
// arrays and objects raise.
std::string TKeltoLoyaltyAPIReturnData::ReadString(const std::string& name, const JsonValue& in) {
  const JsonValue& v = Require(name, in);
  switch (v.kind()) {
    case JsonKind::kString:
    case JsonKind::kNumber:
      return v.text();
    case JsonKind::kTrue:
      return "true";
    case JsonKind::kFalse:
      return "false";
    case JsonKind::kNull:
      return {};
    default:
      NotSupported(v, "string", name);
  }
}

std::string TKeltoLoyaltyAPIReturnData::ReadStringOr(const std::string& name, const JsonValue& in,
                                                     const std::string& fallback) {
  // Null is caught before ReadString sees it, so it gives the fallback and not an empty text.
  if (Absent(Lookup(name, in))) return fallback;
  return ReadString(name, in);
}

std::int32_t TKeltoLoyaltyAPIReturnData::ReadInteger(const std::string& name, const JsonValue& in) {
  return ToInteger<std::int32_t>(Require(name, in), "Integer", name);
}

std::int64_t TKeltoLoyaltyAPIReturnData::ReadInt64(const std::string& name, const JsonValue& in) {
  return ToInteger<std::int64_t>(Require(name, in), "Int64", name);
}

double TKeltoLoyaltyAPIReturnData::ReadDouble(const std::string& name, const JsonValue& in) {
  return ToDouble(Require(name, in), name);
}

double TKeltoLoyaltyAPIReturnData::ReadDoubleOr(const std::string& name, const JsonValue& in,
                                                double fallback) {
  const JsonValue* v = Lookup(name, in);
  // The fallback stands in for absence only: a member that is there but holds "abc" still raises.
  // The date and Boolean variants work the same way.
  return Absent(v) ? fallback : ToDouble(*v, name);
}

TDateTime TKeltoLoyaltyAPIReturnData::ReadDate(const std::string& name, const JsonValue& in) {
  return ToDate(Require(name, in), name);
}

TDateTime TKeltoLoyaltyAPIReturnData::ReadDateOr(const std::string& name, const JsonValue& in,
                                                 TDateTime fallback) {
  const JsonValue* v = Lookup(name, in);
  return Absent(v) ? fallback : ToDate(*v, name);
}

bool TKeltoLoyaltyAPIReturnData::ReadBoolean(const std::string& name, const JsonValue& in) {
  return ToBoolean(Require(name, in), name);
}

bool TKeltoLoyaltyAPIReturnData::ReadBooleanOr(const std::string& name, const JsonValue& in,
                                               bool fallback) {
  const JsonValue* v = Lookup(name, in);
  return Absent(v) ? fallback : ToBoolean(*v, name);
}

TJSONValueArray TKeltoLoyaltyAPIReturnData::JSONValueAsArray(const std::string& name,
                                                             const JsonValue& value) {
  // Holds pointers to the values, not copies, so the value passed in must outlive the result and
  // stay unchanged.
  TJSONValueArray out;
  if (value.is_array()) {
    out.reserve(value.elements().size());
    for (const auto& e : value.elements()) out.push_back(&e);
  } else if (value.is_object()) {
    out.push_back(&value);
  } else if (!value.is_null()) {
    // A lone string, number or boolean is refused, not wrapped as one element as an object is.
    NotSupported(value, "TJSONValueArray", name);
  }
  return out;
}

TJSONValueArray TKeltoLoyaltyAPIReturnData::GetJSONValueAsArray(const std::string& name,
                                                                const JsonValue& in) {
  return JSONValueAsArray(name, Require(name, in));
}

TJSONValueArray TKeltoLoyaltyAPIReturnData::GetJSONValueAsArrayOr(const std::string& name,
                                                                  const JsonValue& in) {
  const JsonValue* v = Lookup(name, in);
  // Only a missing member needs a test here; JSONValueAsArray already turns null into an empty
  // list.
  if (v == nullptr) return {};
  return JSONValueAsArray(name, *v);
}

}  // namespace kl
