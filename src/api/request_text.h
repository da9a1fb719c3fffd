// Builds a request's "jsonData" text member by member, in the order they are added.
#pragma once

#include <cstdint>
#include <string>

#include "api/date_time.h"
#include "api/json_value.h"

namespace kl {

class TRequestText {
 public:
  TRequestText() : object_(JsonValue::Object()) {}

  TRequestText& String(const std::string& name, const std::string& value);
  TRequestText& Integer(const std::string& name, std::int64_t value);
  TRequestText& Double(const std::string& name, double value);
  // JSON null when the text is empty.
  TRequestText& Nullable(const std::string& name, const std::string& value);
  // Left out when the text is empty.
  TRequestText& StringIfSet(const std::string& name, const std::string& value);
  // Left out unless above 0.
  TRequestText& IntegerIfPositive(const std::string& name, std::int64_t value);
  // "yyyy-mm-dd", left out unless the date is after day 0.
  TRequestText& DateIfSet(const std::string& name, TDateTime value);
  // "internalLocationID", left out when the location is empty.
  TRequestText& Location(const std::string& location_id);
  TRequestText& Value(const std::string& name, JsonValue value);

  const JsonValue& object() const { return object_; }
  std::string Text() const { return object_.Compact(); }

 private:
  JsonValue object_;
};

}  // namespace kl
