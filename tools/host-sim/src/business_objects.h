// The host's business objects: the sales receipt (type 8) with its items (type 32), and the
// customer (type 5) with its supplements (user-defined fields).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "dataset.h"

namespace hostsim {

inline constexpr int32_t kTypeCustomer = 5;
inline constexpr int32_t kTypeReceipt = 8;
inline constexpr int32_t kTypeReceiptItem = 32;
inline constexpr int32_t kTypeSupplements = 51;  // host-sim's own number for the detail object

class BusinessObject : public DataSet, public std::enable_shared_from_this<BusinessObject> {
 public:
  explicit BusinessObject(int32_t type);
  int32_t Type() const { return type_; }
  // Unique among the objects alive in the host; a receipt's items answer the receipt's id.
  virtual int64_t UniqueId() const { return unique_id_; }
  virtual std::shared_ptr<BusinessObject> Root() { return shared_from_this(); }
  virtual std::shared_ptr<BusinessObject> Reference(const std::string& attribute);
  virtual int32_t ExecuteMethod(const std::string& method, const std::vector<std::string>& names,
                                const std::vector<Value>& values);
  // Filtered list objects (customers) only.
  virtual void SetFilter(const std::string& attribute, const Value& value, int32_t operation);
  virtual void Open();
  virtual void Close();
  virtual void Refresh(bool keep_position);

 private:
  int32_t type_;
  int64_t unique_id_;
};

struct InventoryItem {
  std::string item_sid, upc, description;
  double price = 0;
};

// The host's inventory as the receipt sees it: one subsidiary's items.
class Inventory {
 public:
  explicit Inventory(Database& db) : db_(db) {}
  std::optional<InventoryItem> ByUpc(int64_t sbs_no, const std::string& upc);
  std::optional<InventoryItem> BySid(int64_t sbs_no, const std::string& item_sid);
  // Whether the discount reason is active in the subsidiary.
  bool IsActiveReason(int64_t sbs_no, const Value& reason_id);

 private:
  std::optional<InventoryItem> First(const std::string& where, const std::vector<Value>& params);
  Database& db_;
};

class Receipt;

class ReceiptItems final : public BusinessObject {
 public:
  ReceiptItems(Receipt& receipt, Inventory& inventory);
  int64_t UniqueId() const override;
  std::shared_ptr<BusinessObject> Root() override;
  // Appends a committed line for an item, as the host's "ADDLINEITEM" does.
  void AddLine(const std::string& item_sid, const Value& qty);
  // Lines copied from another receipt (copies, recalls and reversals).
  void LoadLines(std::vector<Record> lines);
  std::vector<Record> Lines() const;
  double Subtotal() const;
  // Lines the host has committed: a line being inserted does not count yet.
  size_t CommittedCount() const { return Count() - (State() == kInserting ? 1 : 0); }

 protected:
  std::string Canonical(const std::string& name) const override;
  int32_t Assign(Record& record, const std::string& name, const Value& value) override;
  bool CanInclude(const std::string& name) const override;

 private:
  int64_t Subsidiary() const;
  void Fill(Record& record, const InventoryItem& item);
  void Reprice(Record& record, double price);

  Receipt& receipt_;
  Inventory& inventory_;
};

class Receipt final : public BusinessObject {
 public:
  struct Header {
    std::string invoice_sid, store_code;
    int64_t subsidiary = 0;
    int64_t invoice_type = 0;
    bool held = false;
  };
  Receipt(Inventory& inventory, const Header& header);

  std::shared_ptr<BusinessObject> Reference(const std::string& attribute) override;
  int32_t ExecuteMethod(const std::string& method, const std::vector<std::string>& names,
                        const std::vector<Value>& values) override;
  Value Get(const std::string& name) const override;

  ReceiptItems& Items() { return *items_; }
  const ReceiptItems& Items() const { return *items_; }
  std::shared_ptr<ReceiptItems> ItemsPtr() { return items_; }
  // The screen's states: a new receipt is inserted, a recalled one edited; saving commits it.
  void BeginNew() { Insert(); }
  void BeginEdit() { Edit(); }
  // Host-side changes that no plug-in makes (held flag on hold, header on reversal).
  void SetByHost(const std::string& name, const Value& value);

 protected:
  std::string Canonical(const std::string& name) const override;
  void OnNewRecord(Record& record) override;

 private:
  Header header_;
  std::shared_ptr<ReceiptItems> items_;
};

class Supplements;

// A list of the host's customers, filtered and opened as the customer screen and plug-ins do.
class Customer final : public BusinessObject {
 public:
  explicit Customer(Database& db);
  std::shared_ptr<BusinessObject> Reference(const std::string& attribute) override;
  void SetFilter(const std::string& attribute, const Value& value, int32_t operation) override;
  void Open() override;
  void Close() override;
  void Refresh(bool keep_position) override;
  Database& Db() { return db_; }

 protected:
  std::string Canonical(const std::string& name) const override;
  bool CanInclude(const std::string& name) const override;
  void BeforeCommit(const Record& record, bool inserted) override;

 private:
  std::vector<Record> Load();

  Database& db_;
  std::map<std::string, Value, NameLess> filters_;
  std::shared_ptr<Supplements> supplements_;
};

// The user-defined fields of the customer that is current in its customer object.
class Supplements final : public BusinessObject {
 public:
  explicit Supplements(Customer& customer);
  void Reload();
  std::shared_ptr<BusinessObject> Root() override;

 protected:
  std::string Canonical(const std::string& name) const override;
  void BeforeCommit(const Record& record, bool inserted) override;
  void BeforeRemove(const Record& record) override;

 private:
  int64_t CustSid() const;
  Customer& customer_;
};

}  // namespace hostsim
