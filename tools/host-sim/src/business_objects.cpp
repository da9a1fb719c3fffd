/*
 * Models the host's receipt, its item lines, a customer and the customer's supplements as record
 * sets that plug-ins browse and edit, backed by SQL queries. Attribute names are first mapped to
 * one canonical spelling, which then serves as the key into a record's values. A receipt owns its
 * lines, and the lines read the subsidiary back from the receipt to look up inventory and discount
 * reasons. Line price and discount changes all end in one repricing step, so the amounts stay
 * consistent. A customer is filtered, then opened to load its records, and its supplements can be
 * changed only while the customer itself is being edited or inserted.
 */
#include "business_objects.h"

#include <cmath>
#include <ctime>

#include "host_error.h"

namespace hostsim {
namespace {

// Shared by all business objects in the process: the constructor takes the value and then
// increments it, so the first object gets 1 and later ones never reuse a number.
int64_t g_next_unique_id = 1;

// Rounds to four decimals, halves away from zero, so 33.333333 becomes 33.3333. Amounts and
// percentages both pass through here, which keeps floating-point residue out of stored values.
double Money(double v) { return std::round(v * 10000.0) / 10000.0; }

// The local time as "yyyy-mm-dd hh:mm:ss".
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// Answers the spelling from the list, not the caller's, because later code compares names with ==
// and uses them as map keys. An empty string means the name is unknown.
std::string Find(const std::vector<const char*>& names, const std::string& name) {
  for (const char* n : names) {
    if (SameName(n, name)) return n;
  }
  return {};
}

// Customer attributes and the columns behind them.
const std::vector<std::pair<const char*, const char*>>& CustomerColumns() {
  // The order matters: Load builds its SELECT from this list, reads the columns back by index and
  // takes column 0 as the record's identity, so "Cust SID" must stay first. The prefixes c and a
  // are the table aliases in Load's FROM clause.
  static const std::vector<std::pair<const char*, const char*>> columns = {
      {"Cust SID", "c.CUST_SID"},
      {"Cust Id", "c.CUST_ID"},
      {"Sbs No", "c.SBS_NO"},
      {"First Name", "c.FIRST_NAME"},
      {"Last Name", "c.LAST_NAME"},
      {"Email", "c.EMAIL_ADDR"},
      {"Address1", "a.ADDRESS1"},
      {"Address2", "a.ADDRESS2"},
      {"Address3", "a.ADDRESS3"},
      {"Address4", "a.ADDRESS4"},
      {"Address5", "a.ADDRESS5"},
      {"Address6", "a.ADDRESS6"},
      {"Zip", "a.ZIP"},
      {"Phone1", "a.PHONE1"},
      {"Phone2", "a.PHONE2"}};
  return columns;
}

}  // namespace

// ---- BusinessObject ---------------------------------------------------------------------------

BusinessObject::BusinessObject(int32_t type) : type_(type), unique_id_(g_next_unique_id++) {}

// Fallback for objects without sub-objects; overrides also delegate here for names they do not
// handle, so the error is the same everywhere.
std::shared_ptr<BusinessObject> BusinessObject::Reference(const std::string& attribute) {
  throw HostError(kErrUnknownAttribute, "\"" + attribute + "\" refers to no business object");
}

int32_t BusinessObject::ExecuteMethod(const std::string& method, const std::vector<std::string>&,
                                      const std::vector<Value>&) {
  throw HostError(kErrUnknownMethod, "Unknown method \"" + method + "\"");
}

void BusinessObject::SetFilter(const std::string&, const Value&, int32_t) {
  throw HostError(kErrUnknownMethod, "This business object has no filters");
}
void BusinessObject::Open() {
  throw HostError(kErrUnknownMethod, "This business object cannot be opened");
}
void BusinessObject::Close() {
  throw HostError(kErrUnknownMethod, "This business object cannot be closed");
}
// Unlike opening and closing, refreshing an object that has nothing to reload is accepted and does
// nothing.
void BusinessObject::Refresh(bool) {}

// ---- Inventory --------------------------------------------------------------------------------

std::optional<InventoryItem> Inventory::First(const std::string& where,
                                              const std::vector<Value>& params) {
  // The where text is pasted into the statement, so callers pass fixed conditions and put the
  // values in params. Sorting by ITEM_SID makes the choice repeatable when several active items
  // match: the lowest SID wins.
  const QueryResult r =
      db_.Query("SELECT ITEM_SID, UPC, DESCRIPTION1, PRICE FROM INVENTORY_V WHERE ACTIVE = 1 AND " +
                    where + " ORDER BY ITEM_SID",
                params);
  if (r.rows.empty()) return std::nullopt;
  const auto& row = r.rows.front();
  return InventoryItem{ToText(row[0]), ToText(row[1]), ToText(row[2]), ToDouble(row[3])};
}

std::optional<InventoryItem> Inventory::ByUpc(int64_t sbs_no, const std::string& upc) {
  // An empty UPC counts as no match, without a query, so it cannot pick up an item stored with a
  // blank UPC.
  if (upc.empty()) return std::nullopt;
  return First("SBS_NO = ?1 AND UPC = ?2", {Value(sbs_no), Value(upc)});
}

std::optional<InventoryItem> Inventory::BySid(int64_t sbs_no, const std::string& item_sid) {
  return First("SBS_NO = ?1 AND ITEM_SID = ?2", {Value(sbs_no), NumberFromText(Value(item_sid))});
}

bool Inventory::IsActiveReason(int64_t sbs_no, const Value& reason_id) {
  // A reason counts only within its own subsidiary; the same id active elsewhere does not make it
  // valid here.
  return !db_.Query(
                 "SELECT 1 FROM DISC_REASON_V WHERE SBS_NO = ?1 AND DISC_REASON_ID = ?2 AND "
                 "ACTIVE = 1",
                 {Value(sbs_no), NumberFromText(reason_id)})
              .rows.empty();
}

// ---- ReceiptItems -----------------------------------------------------------------------------

ReceiptItems::ReceiptItems(Receipt& receipt, Inventory& inventory)
    : BusinessObject(kTypeReceiptItem), receipt_(receipt), inventory_(inventory) {
  SetState(kBrowsing);
}

// The lines answer with the receipt's id instead of the one their own base constructor drew.
int64_t ReceiptItems::UniqueId() const { return receipt_.UniqueId(); }
// Needs the receipt to be held by a shared_ptr, since shared_from_this throws otherwise. The lines
// keep only a plain reference to it, which avoids an ownership cycle.
std::shared_ptr<BusinessObject> ReceiptItems::Root() { return receipt_.shared_from_this(); }
// Read from the receipt on each call and not cached, so lookups follow the receipt's current
// record.
int64_t ReceiptItems::Subsidiary() const { return ToInt(receipt_.Get("Subsidiary Number")); }

std::string ReceiptItems::Canonical(const std::string& name) const {
  if (SameName(name, "Item_SID")) return "Item_Sid";
  return Find({"Item_Sid", "Qty", "Price", "Disc Amt", "Disc Perc", "Discount Reason Id",
               "Lookup UPC", "UPC", "Description", "Orig Price", "RewardID"},
              name);
}

bool ReceiptItems::CanInclude(const std::string& name) const { return name == "RewardID"; }

// Overwrites the item data and resets the line to the inventory price with no discount and no
// reason. A quantity already present is kept; a missing one becomes 1. "Orig Price" must be set
// before Reprice, which computes the discount from it.
void ReceiptItems::Fill(Record& record, const InventoryItem& item) {
  record.values["Item_Sid"] = item.item_sid;
  record.values["UPC"] = item.upc.empty() ? Value() : Value(item.upc);
  record.values["Description"] = item.description;
  record.values["Orig Price"] = item.price;
  if (IsNull(record.values["Qty"])) record.values["Qty"] = int64_t{1};
  Reprice(record, item.price);
  record.values["Discount Reason Id"] = Value();
}

// The discount is the host's: the difference between the inventory price and the line price.
void ReceiptItems::Reprice(Record& record, double price) {
  // With an original price of 20 and a new price of 15, the amount is 5 and the percentage 25. A
  // price above the original gives a negative discount: 25 yields -5 and -25. An original price of
  // 0 gives 0 percent, avoiding a division by zero.
  const double orig = ToDouble(record.values["Orig Price"]);
  const double amount = Money(orig - price);
  record.values["Price"] = Money(price);
  record.values["Disc Amt"] = amount;
  record.values["Disc Perc"] = orig != 0 ? Money(amount * 100.0 / orig) : 0.0;
}

// Expects a canonical name, as the comparisons are exact. Answers -1 when the value was taken and
// throws when it is refused; the one softer outcome is an unknown UPC. Numeric attributes use the
// converted value, while identifiers are looked up and kept as they came in.
int32_t ReceiptItems::Assign(Record& record, const std::string& name, const Value& raw) {
  const Value value = NumberFromText(raw);
  if (name == "Lookup UPC") {
    // Stored before the lookup, so the entered code stays readable on the line even when no item
    // matches it.
    record.values[name] = raw;
    const auto item = inventory_.ByUpc(Subsidiary(), ToText(raw));
    // An unknown UPC leaves the line empty; the host answers 0 instead of -1.
    if (!item) return 0;
    Fill(record, *item);
    return -1;
  }
  if (name == "Item_Sid") {
    // A SID names one particular item, so a miss is an error here, unlike a failed UPC lookup.
    const auto item = inventory_.BySid(Subsidiary(), ToText(raw));
    if (!item) throw HostError(kErrNotFound, "No inventory item " + ToText(raw));
    Fill(record, *item);
    return -1;
  }
  // These come from the inventory through Fill. Were "Orig Price" writable, the base of every
  // discount calculation on the line would shift.
  if (name == "UPC" || name == "Description" || name == "Orig Price") {
    throw HostError(kErrReadOnly, "\"" + name + "\" is read-only");
  }
  if (name == "Price") {
    Reprice(record, ToDouble(value));
  } else if (name == "Disc Amt") {
    // A discount amount is turned into a price first: 20 with an amount of 3 becomes 17. Reprice
    // then derives all three fields again.
    Reprice(record, ToDouble(record.values["Orig Price"]) - ToDouble(value));
  } else if (name == "Disc Perc") {
    const double orig = ToDouble(record.values["Orig Price"]);
    // The percentage is recomputed from the rounded amount, so it may read back slightly
    // different. With an original price of 9.99 and 33.33 percent, the price is 6.6603, the amount
    // 3.3297 and the stored percentage 33.3303.
    Reprice(record, orig * (1.0 - ToDouble(value) / 100.0));
    // Taking the discount off a line also takes off its reason.
    if (ToDouble(value) == 0) record.values["Discount Reason Id"] = Value();
  } else if (name == "Qty") {
    record.values[name] = value;
  } else if (name == "Discount Reason Id" && !ToText(raw).empty() &&
             !inventory_.IsActiveReason(Subsidiary(), raw)) {
    throw HostError(kErrNotFound, "No active discount reason " + ToText(raw) + " in subsidiary " +
                                      std::to_string(Subsidiary()));
  } else {
    // Reached by "RewardID", by a reason that passed the check above, and by an empty reason,
    // which needs no lookup and clears the field.
    record.values[name] = raw;
  }
  return -1;
}

// Builds a complete line without going through Assign. The quantity is set before Fill, which
// would otherwise default it to 1; a null quantity gets that same default here. An unknown item
// throws before anything is appended.
void ReceiptItems::AddLine(const std::string& item_sid, const Value& qty) {
  const auto item = inventory_.BySid(Subsidiary(), item_sid);
  if (!item) throw HostError(kErrNotFound, "No inventory item " + item_sid);
  Record record;
  record.values["Qty"] = IsNull(qty) ? Value(int64_t{1}) : NumberFromText(qty);
  Fill(record, *item);
  AppendCommitted(std::move(record));
}

void ReceiptItems::LoadLines(std::vector<Record> lines) {
  // Ids belong to the set the lines came from, so they are dropped before the lines replace the
  // ones held here.
  for (Record& r : lines) r.id = 0;
  ReplaceRecords(std::move(lines));
}

// Hands out copies; changing them does not touch the receipt until they are given back through
// LoadLines.
std::vector<Record> ReceiptItems::Lines() const {
  std::vector<Record> lines;
  for (size_t i = 0; i < Count(); ++i) lines.push_back(RecordAt(i));
  return lines;
}

double ReceiptItems::Subtotal() const {
  double total = 0;
  for (size_t i = 0; i < Count(); ++i) {
    const auto& v = RecordAt(i).values;
    const auto qty = v.find("Qty");
    const auto price = v.find("Price");
    if (qty != v.end() && price != v.end())
      total += ToDouble(qty->second) * ToDouble(price->second);
  }
  return Money(total);
}

// ---- Receipt ----------------------------------------------------------------------------------

Receipt::Receipt(Inventory& inventory, const Header& header)
    : BusinessObject(kTypeReceipt), header_(header) {
  // The lines only store the reference during construction. They must not ask for their root yet,
  // because shared_from_this does not work until the receipt's constructor has finished and a
  // shared_ptr owns it.
  items_ = std::make_shared<ReceiptItems>(*this, inventory);
  SetState(kBrowsing);
}

// Stamps the host's header on a new record. The subsidiary number set here is the one the lines
// later use for their item and reason lookups.
void Receipt::OnNewRecord(Record& record) {
  // A number column of the host's database, beyond 32 bits.
  record.values["Invoice Sid"] = NumberFromText(Value(header_.invoice_sid));
  record.values["Store Code"] = header_.store_code;
  record.values["Subsidiary Number"] = header_.subsidiary;
  record.values["Invoice Type"] = header_.invoice_type;
  record.values["Held"] = int64_t{header_.held ? 1 : 0};
  record.values["Created Date"] = NowText();
}

std::string Receipt::Canonical(const std::string& name) const {
  return Find({"Invoice Sid", "Invoice Type", "Store Code", "Subsidiary Number", "Bill To Cust SID",
               "Subtotal", "Item Count", "Held", "Items", "Created Date"},
              name);
}

// The subtotal and item count are computed from the lines at each call, so they cannot go stale.
// "Items" is an object and has no plain value: it reads as empty here, and Reference hands out the
// object itself.
Value Receipt::Get(const std::string& name) const {
  const std::string canonical = Resolve(name);
  if (canonical == "Subtotal") return items_->Subtotal();
  if (canonical == "Item Count") return static_cast<int64_t>(items_->CommittedCount());
  if (canonical == "Items") return {};
  return BusinessObject::Get(canonical);
}

std::shared_ptr<BusinessObject> Receipt::Reference(const std::string& attribute) {
  if (SameName(attribute, "Items")) return items_;
  return BusinessObject::Reference(attribute);
}

int32_t Receipt::ExecuteMethod(const std::string& method, const std::vector<std::string>& names,
                               const std::vector<Value>& values) {
  // "ADDLINEITEM" is the one method handled here; other names go to the base, which throws.
  if (!SameName(method, "ADDLINEITEM")) return BusinessObject::ExecuteMethod(method, names, values);
  std::string item_sid;
  Value qty;
  // Names and values pair up by index, and surplus entries on either side are ignored. Parameters
  // with other names are skipped, and a repeated name keeps its last value. Without "Qty" the
  // value stays null, which AddLine turns into 1.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (SameName(names[i], "Item_Sid")) item_sid = ToText(values[i]);
    if (SameName(names[i], "Qty")) qty = values[i];
  }
  if (item_sid.empty()) throw HostError(kErrBadArgument, "ADDLINEITEM needs an Item_Sid");
  items_->AddLine(item_sid, qty);
  return -1;
}

// Writes straight into the current record for the host's own changes, without going through
// Assign.
void Receipt::SetByHost(const std::string& name, const Value& value) {
  Current().values[Resolve(name)] = value;
}

// ---- Customer ---------------------------------------------------------------------------------

Customer::Customer(Database& db) : BusinessObject(kTypeCustomer), db_(db) {}

std::string Customer::Canonical(const std::string& name) const {
  // Checked apart from the table because the supplements are a sub-object with no column behind
  // them.
  if (SameName(name, "Supplements")) return "Supplements";
  for (const auto& [attr, column] : CustomerColumns()) {
    if (SameName(attr, name)) return attr;
  }
  return {};
}

bool Customer::CanInclude(const std::string& name) const { return name == "Supplements"; }

std::shared_ptr<BusinessObject> Customer::Reference(const std::string& attribute) {
  if (!SameName(attribute, "Supplements")) return BusinessObject::Reference(attribute);
  Resolve(attribute);  // the supplements must have been included
  if (State() == kClosed || IsEmpty()) {
    throw HostError(kErrNoCurrentRecord, "No customer for \"Supplements\"");
  }
  // Created on first use and then shared: later calls return the same object, reloaded for the
  // customer that is current now. A pointer handed out earlier therefore shows the new contents
  // too, and Reload cancels any edit still open in it.
  if (!supplements_) supplements_ = std::make_shared<Supplements>(*this);
  supplements_->Reload();
  return supplements_;
}

// Only records the filter; it takes effect at the next Load, through Open or Refresh. Setting the
// same attribute again replaces its value, and removing a filter that was not set does nothing.
void Customer::SetFilter(const std::string& attribute, const Value& value, int32_t operation) {
  const std::string canonical = Canonical(attribute);
  if (canonical.empty() || canonical == "Supplements") {
    throw HostError(kErrUnknownAttribute, "Cannot filter on \"" + attribute + "\"");
  }
  // Operation 1 sets an equality filter, 0 removes it.
  if (operation == 0) {
    filters_.erase(canonical);
  } else if (operation == 1) {
    filters_[canonical] = value;
  } else {
    throw HostError(kErrBadArgument, "Unknown filter operation " + std::to_string(operation));
  }
}

std::vector<Record> Customer::Load() {
  // The left join keeps customers without an active address and leaves their address columns null.
  // The nested subqueries take the lowest shipping flag among the active addresses, then the
  // lowest address number having that flag. With address 1 for shipping and 2 and 3 not, address 2
  // is shown; if all are for shipping, the lowest number is.
  std::string sql = "SELECT ";
  for (size_t i = 0; i < CustomerColumns().size(); ++i) {
    sql += (i ? ", " : "") + std::string(CustomerColumns()[i].second);
  }
  // The billing address first, as the host shows it; an inactive address is not shown.
  sql +=
      " FROM CUSTOMER_V c LEFT JOIN CUST_ADDRESS_V a ON a.CUST_SID = c.CUST_SID AND a.ACTIVE = 1 "
      "AND a.ADDR_NO = (SELECT MIN(b.ADDR_NO) FROM CUST_ADDRESS_V b WHERE b.CUST_SID = c.CUST_SID "
      "AND b.ACTIVE = 1 AND COALESCE(b.SHIPPING, 0) = (SELECT MIN(COALESCE(d.SHIPPING, 0)) FROM "
      "CUST_ADDRESS_V d WHERE d.CUST_SID = c.CUST_SID AND d.ACTIVE = 1)) WHERE c.ACTIVE = 1";
  std::vector<Value> params;
  // Each filter adds one condition numbered by its place in params, so a single filter on "Last
  // Name" appends " AND c.LAST_NAME = ?1". A filter on an address attribute tests only the joined
  // address and drops customers that have none.
  for (const auto& [attr, value] : filters_) {
    for (const auto& [a, column] : CustomerColumns()) {
      if (attr == a) {
        params.push_back(NumberFromText(value));
        sql += " AND " + std::string(column) + " = ?" + std::to_string(params.size());
      }
    }
  }
  sql += " ORDER BY c.SBS_NO, c.CUST_ID";
  std::vector<Record> records;
  for (const auto& row : db_.Query(sql, params).rows) {
    Record r;
    // The customer's SID is the record's identity, so bookmarks survive a refresh.
    r.id = ToInt(row[0]);
    for (size_t i = 0; i < row.size(); ++i) r.values[CustomerColumns()[i].first] = row[i];
    records.push_back(std::move(r));
  }
  return records;
}

void Customer::Open() {
  if (State() != kClosed) throw HostError(kErrWrongState, "The customer object is already open");
  // Loaded before the state changes, so a failing query leaves the object closed.
  ReplaceRecords(Load());
  SetState(kBrowsing);
}

void Customer::Close() {
  // A pending edit is cancelled before its record is removed. The filters are kept, so opening
  // again applies them again.
  if (State() == kEditing || State() == kInserting) Cancel();
  ReplaceRecords({});
  SetState(kClosed);
}

void Customer::Refresh(bool keep_position) {
  // Does nothing while closed or during an edit or insert, so unsaved changes are not overwritten.
  if (State() != kBrowsing) return;
  // The identity must be taken before the records are replaced, since the same customer may sit at
  // another index afterwards. If the customer is no longer in the result, the loop below finds no
  // match and does not move.
  const int64_t current = IsEmpty() ? 0 : RecordAt(Position()).id;
  ReplaceRecords(Load());
  if (!keep_position) return;
  for (size_t i = 0; i < Count(); ++i) {
    if (RecordAt(i).id == current) MoveTo(i);
  }
}

// Saves the names and the e-mail address before the edit is committed; inserts are refused. The
// record's id is the customer's SID from Load and selects the row. An attribute absent from the
// record is written as null.
void Customer::BeforeCommit(const Record& record, bool inserted) {
  if (inserted) throw HostError(kErrUnknownMethod, "host-sim does not create customers");
  auto text = [&](const char* name) {
    const auto it = record.values.find(name);
    return it == record.values.end() ? Value() : it->second;
  };
  db_.Query(
      "UPDATE CUSTOMER SET FIRST_NAME = ?2, LAST_NAME = ?3, EMAIL_ADDR = ?4 WHERE CUST_SID = ?1",
      {Value(record.id), text("First Name"), text("Last Name"), text("Email")});
}

// ---- Supplements ------------------------------------------------------------------------------

Supplements::Supplements(Customer& customer)
    : BusinessObject(kTypeSupplements), customer_(customer) {
  SetState(kBrowsing);
}

std::shared_ptr<BusinessObject> Supplements::Root() { return customer_.shared_from_this(); }

// Follows the customer's current record, so after the customer moves, the rows held here belong to
// the previous one until Reload runs.
int64_t Supplements::CustSid() const { return ToInt(customer_.Get("Cust SID")); }

std::string Supplements::Canonical(const std::string& name) const {
  return Find({"UDF Name", "UDF Value", "UDF Direct Value"}, name);
}

// Cancels an open edit first, because its record is about to be replaced. "UDF Value" comes from
// the field's value list and is null when no list entry is linked, while "UDF Direct Value" is the
// text stored with the customer.
void Supplements::Reload() {
  if (State() == kEditing || State() == kInserting) Cancel();
  std::vector<Record> records;
  const QueryResult r = customer_.Db().Query(
      "SELECT u.UDF_NAME, v.UDF_VALUE, s.UDF_VALUE, s.UDF_ID FROM CUST_SUPPL_V s "
      "JOIN UDF_V u ON u.UDF_ID = s.UDF_ID "
      "LEFT JOIN UDF_VAL_V v ON v.UDF_ID = s.UDF_ID AND v.UDF_VAL_ID = s.UDF_VAL_ID "
      "WHERE s.CUST_SID = ?1 ORDER BY s.UDF_ID",
      {Value(CustSid())});
  for (const auto& row : r.rows) {
    Record rec;
    rec.values["UDF Name"] = row[0];
    rec.values["UDF Value"] = row[1];
    rec.values["UDF Direct Value"] = row[2];
    records.push_back(std::move(rec));
  }
  ReplaceRecords(std::move(records));
}

// A supplement is stored with its customer: the customer must be in an edit.
void Supplements::BeforeCommit(const Record& record, bool) {
  if (customer_.State() != kEditing && customer_.State() != kInserting) {
    throw HostError(kErrWrongState, "The customer is not being edited");
  }
  auto value = [&](const char* name) {
    const auto it = record.values.find(name);
    return it == record.values.end() ? Value() : it->second;
  };
  Database& db = customer_.Db();
  // The name is resolved within the customer's subsidiary, so a field of the same name elsewhere
  // is not used. All checks run before the write, so a bad name or value throws with nothing
  // stored.
  const QueryResult udf = db.Query(
      "SELECT UDF_ID FROM UDF_V WHERE UDF_NAME = ?1 AND SBS_NO = "
      "(SELECT SBS_NO FROM CUSTOMER_V WHERE CUST_SID = ?2)",
      {value("UDF Name"), Value(CustSid())});
  if (udf.rows.empty()) {
    throw HostError(kErrNotFound, "No user-defined field \"" + ToText(value("UDF Name")) +
                                      "\" in the customer's subsidiary");
  }
  const Value udf_id = udf.rows[0][0];
  // Stays null when no list value is given. A given one must exist in the field's list, compared
  // without regard to case, and is stored as its id.
  Value val_id;
  if (!ToText(value("UDF Value")).empty()) {
    const QueryResult v = db.Query(
        "SELECT UDF_VAL_ID FROM UDF_VAL_V WHERE UDF_ID = ?1 AND UPPER(UDF_VALUE) = UPPER(?2)",
        {udf_id, value("UDF Value")});
    if (v.rows.empty()) {
      throw HostError(kErrNotFound, "\"" + ToText(value("UDF Value")) + "\" is not a value of \"" +
                                        ToText(value("UDF Name")) + "\"");
    }
    val_id = v.rows[0][0];
  }
  // A row that conflicts with an existing key replaces it instead of failing, so one statement
  // serves new and changed supplements. The values are positional and depend on the table's column
  // order.
  db.Query("INSERT OR REPLACE INTO CUST_SUPPL VALUES (?1, ?2, ?3, ?4)",
           {Value(CustSid()), udf_id, val_id, value("UDF Direct Value")});
}

void Supplements::BeforeRemove(const Record& record) {
  if (customer_.State() != kEditing && customer_.State() != kInserting) {
    throw HostError(kErrWrongState, "The customer is not being edited");
  }
  // ?1 appears twice but is bound once: it limits the delete to this customer and also finds the
  // subsidiary in which the field name is resolved. A record without a "UDF Name" entry makes at()
  // throw before the query runs.
  customer_.Db().Query(
      "DELETE FROM CUST_SUPPL WHERE CUST_SID = ?1 AND UDF_ID = "
      "(SELECT UDF_ID FROM UDF_V WHERE UDF_NAME = ?2 AND SBS_NO = "
      "(SELECT SBS_NO FROM CUSTOMER_V WHERE CUST_SID = ?1))",
      {Value(CustSid()), record.values.at("UDF Name")});
}

}  // namespace hostsim
