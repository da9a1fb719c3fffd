// The JSON values the service client reads and writes. Unlike a general JSON library's value,
// a number keeps its text exactly as received (12.50 stays "12.50"), true and false are kinds of
// their own, and object members keep their order, so replies can be reported and requests
// rendered member for member.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kl {

enum class JsonKind { kString, kNumber, kTrue, kFalse, kNull, kObject, kArray };

// The kind's name in conversion messages: "TJSONString", "TJSONNumber", ...
const char* JsonKindName(JsonKind kind);

struct JsonMember;

class JsonValue {
 public:
  JsonValue() = default;  // null
  static JsonValue String(std::string text);
  static JsonValue Number(std::string text);  // text must be a JSON number
  static JsonValue Integer(std::int64_t value);
  static JsonValue Double(double value);  // shortest text that reads back as the same value
  static JsonValue Bool(bool value);
  static JsonValue Null();
  static JsonValue Object();
  static JsonValue Array();

  JsonKind kind() const { return kind_; }
  bool is_object() const { return kind_ == JsonKind::kObject; }
  bool is_array() const { return kind_ == JsonKind::kArray; }
  bool is_null() const { return kind_ == JsonKind::kNull; }
  bool is_string() const { return kind_ == JsonKind::kString; }
  bool is_number() const { return kind_ == JsonKind::kNumber; }
  // A string's text or a number's text as written; empty for the other kinds.
  const std::string& text() const { return text_; }

  // The first member of that name; null when absent or when this is not an object.
  const JsonValue* Find(std::string_view name) const;
  const std::vector<JsonMember>& members() const { return members_; }
  const std::vector<JsonValue>& elements() const { return elements_; }
  // Appends to an object or an array; returns the added value.
  JsonValue& Add(std::string name, JsonValue value);
  JsonValue& Push(JsonValue value);

  std::string Compact() const;
  std::string Indented() const;  // 4 blanks per level

 private:
  friend class JsonBuilder;
  JsonKind kind_ = JsonKind::kNull;
  std::string text_;
  std::vector<JsonMember> members_;
  std::vector<JsonValue> elements_;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Here, where a member is a complete type: clang instantiates the members' vector at the first
// use of the default constructor.
inline JsonValue JsonValue::Null() { return JsonValue(); }

// The value of a whole JSON text; none when the text is not JSON.
std::optional<JsonValue> ParseJson(std::string_view text);

// Takes the elements of a long array one at a time, as they are read.
class JsonElementSink {
 public:
  virtual ~JsonElementSink() = default;
  // A new text begins: whatever the elements of an earlier one gave is void.
  virtual void Start() = 0;
  // One complete element; it is freed when this returns.
  virtual void Element(const JsonValue& element) = 0;
};

// As ParseJson, but when the text is an object whose member `member` is an array (its first
// member of that name), the array's elements go to `sink` as each is complete and the member is
// kept as an empty array: a long list is never held as values at once. Elements handed before a
// fault in the text stay handed; the text is then none all the same.
std::optional<JsonValue> ParseJsonStreamingMember(std::string_view text, std::string_view member,
                                                  JsonElementSink& sink);

}  // namespace kl
