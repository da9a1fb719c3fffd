// A host for driving one adapter directly: the seeded database and data store, every edit
// applied as it comes (no module, no plug-in events).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "adapter.h"
#include "business_objects.h"
#include "platform/host_adapter.h"

namespace hostsim::test {

class TestHost final : public AdapterHost {
 public:
  TestHost() : db_(":memory:", ReadTextFile(HOSTSIM_SEED_SQL)), store_(db_), inventory_(db_) {}

  Database& Db() override { return db_; }
  DataStore& Store() override { return store_; }
  const DbAccount& Account() const override { return account_; }
  ValueTyping Typing() const override { return typing; }
  std::shared_ptr<BusinessObject> CreateBusinessObject(int32_t type) override {
    if (type != kTypeCustomer) throw HostError(kErrBadArgument, "no such type");
    return std::make_shared<Customer>(db_);
  }
  int32_t RunEdit(BusinessObject&, const EditRequest& edit,
                  const std::function<int32_t()>& apply) override {
    edits.push_back(edit.op);
    return apply();
  }

  // A new receipt in store 001 (subsidiary 1), being inserted.
  std::shared_ptr<Receipt> NewReceipt(const std::string& store_code = "001") {
    Receipt::Header header;
    header.invoice_sid = "5100000001";
    header.store_code = store_code;
    header.subsidiary = 1;
    auto receipt = std::make_shared<Receipt>(inventory_, header);
    receipt->BeginNew();
    return receipt;
  }

  // The module's own late-bound client on a new adapter whose handle 0 is own.
  std::unique_ptr<kl::THostAdapter> Client(std::shared_ptr<BusinessObject> own) {
    auto* adapter = new PluginAdapter(*this, std::move(own));
    kl::ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(adapter), false);
    return kl::MakeDispatchHostAdapter(dispatch.Get());
  }

  std::vector<EditOp> edits;
  ValueTyping typing = ValueTyping::kDatabase;

 private:
  Database db_;
  DataStore store_;
  Inventory inventory_;
  DbAccount account_;
};

// The host error code a failing adapter call reported.
template <class F>
int32_t FailureCode(F&& call) {
  try {
    call();
  } catch (const kl::EHostAdapterError& e) {
    return e.LastErrorCode();
  }
  return 0;
}

}  // namespace hostsim::test
