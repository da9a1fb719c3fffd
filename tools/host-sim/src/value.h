// A value the host keeps in a business-object attribute or reads from its database: null, a
// whole number, a floating-point number or a text, and its crossing to and from COM variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/variant.h"

namespace hostsim {

using Value = std::variant<std::monostate, int64_t, double, std::string>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }
inline Value Text(std::string_view s) { return std::string(s); }

// Null reads as "" and 0; numbers as their shortest decimal text.
std::string ToText(const Value& v);
// Text that is not a number reads as 0.
double ToDouble(const Value& v);
int64_t ToInt(const Value& v);
// A number when the text is one (as a cashier or plug-in may pass "1" for a quantity).
Value NumberFromText(const Value& v);

// How the host types the values it answers. A database-backed host answers money as currency,
// whole numbers beyond 32 bits as 64-bit integers and dates as dates; the plain host answers
// money as doubles, and large numbers and dates as texts.
enum class ValueTyping { kDatabase, kPlain };

// Whole numbers that fit travel as VT_I4, larger ones as VT_I8 (plain: decimal text); null as
// VT_NULL.
kl::Variant ToVariant(const Value& v, ValueTyping typing = ValueTyping::kDatabase);
// An attribute's value: money attributes as currency and date attributes (texts
// "yyyy-mm-dd hh:mm:ss") as dates, unless the typing is plain.
kl::Variant AttributeVariant(const std::string& attribute, const Value& v, ValueTyping typing);
// Empty and null variants become null; booleans -1 / 0.
Value FromVariant(const VARIANT& v);

// Letter case is ignored in attribute names, as the host does.
bool SameName(std::string_view a, std::string_view b);
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

}  // namespace hostsim
