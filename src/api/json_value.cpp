#include "api/json_value.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace kl {

const char* JsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::kString:
      return "TJSONString";
    case JsonKind::kNumber:
      return "TJSONNumber";
    case JsonKind::kTrue:
      return "TJSONTrue";
    case JsonKind::kFalse:
      return "TJSONFalse";
    case JsonKind::kNull:
      return "TJSONNull";
    case JsonKind::kObject:
      return "TJSONObject";
    case JsonKind::kArray:
      return "TJSONArray";
  }
  // Reached only by a value outside the enumerators; leaving out a default case lets the compiler
  // warn when a new kind is not handled above.
  return "TJSONValue";
}

JsonValue JsonValue::String(std::string text) {
  JsonValue v;
  v.kind_ = JsonKind::kString;
  v.text_ = std::move(text);
  return v;
}

JsonValue JsonValue::Number(std::string text) {
  JsonValue v;
  v.kind_ = JsonKind::kNumber;
  v.text_ = std::move(text);
  return v;
}

JsonValue JsonValue::Integer(std::int64_t value) { return Number(std::to_string(value)); }

JsonValue JsonValue::Double(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Number(std::string(buffer, result.ptr));
}

JsonValue JsonValue::Bool(bool value) {
  JsonValue v;
  v.kind_ = value ? JsonKind::kTrue : JsonKind::kFalse;
  return v;
}

JsonValue JsonValue::Object() {
  JsonValue v;
  v.kind_ = JsonKind::kObject;
  return v;
}

JsonValue JsonValue::Array() {
  JsonValue v;
  v.kind_ = JsonKind::kArray;
  return v;
}

// The comparison is exact, including case. The kind needs no test, because a value that is not an
// object normally has no members. The pointer refers into members_, so a later Add to the same
// object can invalidate it.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const auto& member : members_) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

// Appends without looking for an existing member of that name; after a duplicate, Find still
// returns the earlier one. The returned reference holds only until the next Add to this object,
// since the vector may move its contents.
JsonValue& JsonValue::Add(std::string name, JsonValue value) {
  members_.push_back({std::move(name), std::move(value)});
  return members_.back().value;
}

JsonValue& JsonValue::Push(JsonValue value) {
  elements_.push_back(std::move(value));
  return elements_.back();
}

namespace {

void AppendQuoted(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative,
  // fall below 0x20 and be escaped as control characters. As it is, they are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // JSON forbids raw control characters in strings. The byte 0x1f, for example, splits into
        // the digits 1 and f and is written as a four-digit escape ending in 001f.
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// indent < 0 renders compactly.
void Render(const JsonValue& v, std::string& out, int indent, int depth) {
  auto newline = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(level), ' ');
  };
  switch (v.kind()) {
    case JsonKind::kString:
      AppendQuoted(out, v.text());
      return;
    case JsonKind::kNumber:
      out += v.text();
      return;
    case JsonKind::kTrue:
      out += "true";
      return;
    case JsonKind::kFalse:
      out += "false";
      return;
    case JsonKind::kNull:
      out += "null";
      return;
    case JsonKind::kObject: {
      out += '{';
      bool first = true;
      for (const auto& m : v.members()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        AppendQuoted(out, m.name);
        out += indent < 0 ? ":" : ": ";
        Render(m.value, out, indent, depth + 1);
      }
      if (!v.members().empty()) newline(depth);
      out += '}';
      return;
    }
    case JsonKind::kArray: {
      out += '[';
      bool first = true;
      for (const auto& e : v.elements()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        Render(e, out, indent, depth + 1);
      }
      if (!v.elements().empty()) newline(depth);
      out += ']';
      return;
    }
  }
}

}  // namespace

std::string JsonValue::Compact() const {
  std::string out;
  Render(*this, out, -1, 0);
  return out;
}

std::string JsonValue::Indented() const {
  std::string out;
  Render(*this, out, 4, 0);
  return out;
}

// Builds values from the reader's events, keeping each number's text.
class JsonBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Freeing and rendering a value take one stack frame per level: a text nested deeper than any
  // reply could exhaust the stack, so it is refused as not JSON.
  static constexpr size_t kMaxDepth = 512;

  bool null() override { return Put(JsonValue()); }
  bool boolean(bool value) override { return Put(JsonValue::Bool(value)); }
  bool number_integer(number_integer_t value) override {
    return Put(JsonValue::Number(std::to_string(value)));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Put(JsonValue::Number(std::to_string(value)));
  }
  bool number_float(number_float_t, const string_t& text) override {
    return Put(JsonValue::Number(text));
  }
  bool string(string_t& value) override { return Put(JsonValue::String(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(JsonValue::Object()); }
  bool key(string_t& name) override {
    if (open_.size() == 1 && name == member_) ++member_count_;
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(JsonValue::Array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  JsonValue& root() { return root_; }

  // The root object's first array member of this name is handed to `sink` element by element.
  void StreamMember(std::string_view member, JsonElementSink* sink) {
    member_ = member;
    sink_ = sink;
  }

 private:
  JsonValue* Place(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    JsonValue* parent = open_.back();
    if (parent == streamed_) {
      element_ = std::move(value);
      return &element_;
    }
    if (parent->is_object()) return &parent->Add(std::move(key_), std::move(value));
    return &parent->Push(std::move(value));
  }
  bool Put(JsonValue value) {
    if (Place(std::move(value)) == &element_) Deliver();
    return true;
  }
  bool StartsTheStream(const JsonValue& container) const {
    // Only the member a reader finds (the first of the name) is streamed: a later namesake is
    // kept, as ParseJson keeps it, and read by no one.
    return sink_ != nullptr && !stream_seen_ && member_count_ == 1 && container.is_array() &&
           open_.size() == 1 && open_.front() == &root_ && key_ == member_;
  }
  bool Open(JsonValue container) {
    if (open_.size() >= kMaxDepth) return false;
    const bool starts = StartsTheStream(container);
    open_.push_back(Place(std::move(container)));
    if (starts) {
      streamed_ = open_.back();
      stream_seen_ = true;
    }
    return true;
  }
  bool Close() {
    JsonValue* closed = open_.back();
    open_.pop_back();
    if (closed == &element_) Deliver();
    if (closed == streamed_) streamed_ = nullptr;
    return true;
  }
  void Deliver() {
    sink_->Element(element_);
    element_ = JsonValue();
  }

  JsonValue root_;
  std::vector<JsonValue*> open_;
  std::string key_;
  std::string_view member_;
  JsonElementSink* sink_ = nullptr;
  JsonValue* streamed_ = nullptr;
  bool stream_seen_ = false;
  int member_count_ = 0;
  JsonValue element_;
};

namespace {

std::optional<JsonValue> Parse(std::string_view text, JsonBuilder& builder) {
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &builder);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  return std::move(builder.root());
}

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
  JsonBuilder builder;
  return Parse(text, builder);
}

std::optional<JsonValue> ParseJsonStreamingMember(std::string_view text, std::string_view member,
                                                  JsonElementSink& sink) {
  sink.Start();
  JsonBuilder builder;
  builder.StreamMember(member, &sink);
  return Parse(text, builder);
}

}  // namespace kl
