// A small host adapter for tests: an IDispatch that answers calls by name, records every call,
// and can be told to fail one operation the way a host does (failing result plus last error).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/com_object.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace kl::test {

class TestAdapter final : public TComObject<IDispatch> {
 public:
  struct Call {
    std::string name;
    std::vector<std::string> args;  // every argument as text
  };

  // Answers of the handle operations.
  int32_t unique_id = 4711;
  int32_t root_handle = 7;
  // The rows every ExecSQL answers.
  Variant sql_rows;
  // Attribute values by name, whatever the handle; others answer -1 like any other operation.
  std::map<std::string, Variant> attributes;

  // The next call of this operation fails with this last error.
  void FailNext(const std::string& name, int32_t code, const std::string& message) {
    fail_name_ = name;
    fail_code_ = code;
    fail_message_ = message;
  }
  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const Call& c : calls_) names.push_back(c.name);
    return names;
  }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      const std::string name = OleToUtf8(OleStringView(names[i]));
      auto it = ids_.find(name);
      if (it == ids_.end()) it = ids_.emplace(name, static_cast<DISPID>(ids_.size() + 1)).first;
      ids[i] = it->second;
    }
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    const std::string name = NameOf(id);
    Call call{name, {}};
    for (UINT i = params->cArgs; i > 0; --i)
      call.args.push_back(VariantToText(params->rgvarg[i - 1]));
    if (name == "Get_LastErrorCode") return Answer(result, Variant(last_code_));
    if (name == "Get_LastErrorMessage") return Answer(result, Variant(last_message_));
    calls_.push_back(call);
    if (name == fail_name_) {
      fail_name_.clear();
      last_code_ = fail_code_;
      last_message_ = fail_message_;
      return E_FAIL;
    }
    if (name == "BOGetUniqueId") return Answer(result, Variant(unique_id));
    if (name == "ExecSQL" && params->cArgs == 2 &&
        params->rgvarg[0].vt == (VT_BYREF | VT_VARIANT)) {
      VariantCopy(params->rgvarg[0].pvarVal, const_cast<VARIANT*>(&sql_rows.Get()));
    }
    if (name == "GetHandleForRootBO") return Answer(result, Variant(root_handle));
    if (name == "BOGetAttributeValueByName" && attributes.count(call.args.at(1)) != 0) {
      return Answer(result, attributes.at(call.args.at(1)));
    }
    return Answer(result, Variant(int32_t{-1}));
  }

 private:
  std::string NameOf(DISPID id) const {
    for (const auto& [name, known] : ids_) {
      if (known == id) return name;
    }
    return {};
  }
  static HRESULT Answer(VARIANT* result, Variant value) {
    if (result != nullptr) *result = value.Detach();
    return S_OK;
  }

  std::map<std::string, DISPID> ids_;
  std::vector<Call> calls_;
  std::string fail_name_;
  int32_t fail_code_ = 0;
  std::string fail_message_;
  int32_t last_code_ = 0;
  std::string last_message_;
};

}  // namespace kl::test
