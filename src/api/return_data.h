// The base of every reply parser and the readers that look up and convert reply members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/date_time.h"
#include "api/json_value.h"

namespace kl {

using TJSONValueArray = std::vector<const JsonValue*>;

class TKeltoLoyaltyAPIReturnData : public JsonElementSink {
 public:
  TKeltoLoyaltyAPIReturnData() = default;
  ~TKeltoLoyaltyAPIReturnData() override = default;
  TKeltoLoyaltyAPIReturnData(const TKeltoLoyaltyAPIReturnData&) = delete;
  TKeltoLoyaltyAPIReturnData& operator=(const TKeltoLoyaltyAPIReturnData&) = delete;

  // Clears LastError and the parser's results.
  virtual void Initialize();
  // Reads "returnData". A reader's failure leaves its message in LastError and gives false;
  // what was read before it stays.
  bool Load(const JsonValue& return_data);

  // The "returnData" of the last failed call, when its reply had one. Belongs to the facade's
  // reply and is valid until its next request.
  const JsonValue* LastReturnData() const { return last_return_data_; }
  void SaveReturnData(const JsonValue* value) { last_return_data_ = value; }
  const std::string& LastError() const { return last_error_; }

  // Whether "returnData"'s elements are read one by one as the reply is read (a long list that
  // is never to be held as values at once) rather than when the whole reply is read.
  virtual bool ReadsElementsAsTheyCome() const { return false; }
  // A reply begins: the parser's results start empty, and the next Load only reports.
  void Start() override;
  // Reads one element; the first failure is kept for Load and the elements after it are left.
  void Element(const JsonValue& element) override;

  // Member readers. The plain ones raise EKeltoAPIException for a missing member; the "Or"
  // ones give the default for a missing or null member.
  static std::string ReadString(const std::string& name, const JsonValue& in);
  static std::string ReadStringOr(const std::string& name, const JsonValue& in,
                                  const std::string& fallback);
  static std::int32_t ReadInteger(const std::string& name, const JsonValue& in);
  static std::int64_t ReadInt64(const std::string& name, const JsonValue& in);
  static double ReadDouble(const std::string& name, const JsonValue& in);
  static double ReadDoubleOr(const std::string& name, const JsonValue& in, double fallback);
  static TDateTime ReadDate(const std::string& name, const JsonValue& in);
  static TDateTime ReadDateOr(const std::string& name, const JsonValue& in, TDateTime fallback);
  static bool ReadBoolean(const std::string& name, const JsonValue& in);
  static bool ReadBooleanOr(const std::string& name, const JsonValue& in, bool fallback);

  // An array's elements; null gives none, an object counts as one element.
  static TJSONValueArray JSONValueAsArray(const std::string& name, const JsonValue& value);
  // The member must exist.
  static TJSONValueArray GetJSONValueAsArray(const std::string& name, const JsonValue& in);
  // A missing member gives no elements.
  static TJSONValueArray GetJSONValueAsArrayOr(const std::string& name, const JsonValue& in);
  static bool HasMember(const std::string& name, const JsonValue& in);

 protected:
  // Reads the members into the parser's results; raises on the first failure.
  virtual void Read(const JsonValue& return_data) = 0;
  // Reads one element of a "returnData" array, for the parsers that read them as they come.
  virtual void ReadElement(const JsonValue& element);

 private:
  const JsonValue* last_return_data_ = nullptr;
  std::string last_error_;
  bool streamed_ = false;
};

}  // namespace kl
