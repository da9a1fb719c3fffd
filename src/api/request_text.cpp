/*
 * Collects the members of a JSON object through chained calls, each returning the same builder.
 * The typed methods lead to Value, the one place that adds to the object, and the conditional ones
 * return without adding.
 */
#include "api/request_text.h"

namespace kl {

TRequestText& TRequestText::String(const std::string& name, const std::string& value) {
  return Value(name, JsonValue::String(value));
}

// Writes the number whatever it is, so an id left at -1 is sent as -1; IntegerIfPositive would
// leave it out.
TRequestText& TRequestText::Integer(const std::string& name, std::int64_t value) {
  return Value(name, JsonValue::Integer(value));
}

TRequestText& TRequestText::Double(const std::string& name, double value) {
  return Value(name, JsonValue::Double(value));
}

// Keeps the member in the object even without a value, unlike StringIfSet.
TRequestText& TRequestText::Nullable(const std::string& name, const std::string& value) {
  return Value(name, value.empty() ? JsonValue::Null() : JsonValue::String(value));
}

TRequestText& TRequestText::StringIfSet(const std::string& name, const std::string& value) {
  return value.empty() ? *this : String(name, value);
}

TRequestText& TRequestText::IntegerIfPositive(const std::string& name, std::int64_t value) {
  return value > 0 ? Integer(name, value) : *this;
}

TRequestText& TRequestText::DateIfSet(const std::string& name, TDateTime value) {
  return value > 0 ? String(name, FormatDate(value)) : *this;
}

TRequestText& TRequestText::Location(const std::string& location_id) {
  return StringIfSet("internalLocationID", location_id);
}

// Takes the value by copy and moves it into the object, so callers can pass a temporary.
TRequestText& TRequestText::Value(const std::string& name, JsonValue value) {
  object_.Add(name, std::move(value));
  return *this;
}

}  // namespace kl
