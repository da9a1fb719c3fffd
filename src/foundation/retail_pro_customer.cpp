/*
 * Reads a customer's details from the host with one SQL query and writes the loyalty opt-in or
 * opt-out back through the host's customer business object. Reading maps fixed column numbers to
 * fields, with settings choosing which address and phone columns supply city, state and phone.
 * Writing goes through SaveOptStatus, which edits the "KeltoLoyal" supplement and restores the
 * business object's filters, and the fields in memory follow only after it succeeds.
 */
#include "foundation/retail_pro_customer.h"

#include <cctype>

#include "foundation/plugin_data_store.h"
#include "foundation/plugin_logger.h"

namespace kl {
namespace {

constexpr char kOptField[] = "KeltoLoyal";

// The cast to unsigned char matters: isspace is undefined for the negative values that bytes above
// 127 have where char is signed.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The digit ending a field name such as "Address 4" or "Phone 2"; 0 when there is none.
int TrailingDigit(const std::string& name) {
  // Looks at the last character alone, so "Address 12" gives 2.
  return !name.empty() && name.back() >= '0' && name.back() <= '9' ? name.back() - '0' : 0;
}

// GetRProCustDetails reads the columns by position: 1 to 3 identity, 4 to 9 address lines, 10 ZIP,
// 11 e-mail, 12 and 13 phones, 14 the sort key, 15 and 16 the supplement's own and list values. A
// column added in the middle shifts these numbers. The left joins, with their conditions in ON and
// not in WHERE, keep a customer who has no active address or supplement.
std::string CustomerDetailsSQL(int32_t sbs_no, const std::string& cust_sid) {
  // The SID is quoted like every other text placed into SQL.
  return std::string("SELECT c.CUST_ID, c.LAST_NAME, c.FIRST_NAME, ") +
         "a.ADDRESS1, a.ADDRESS2, a.ADDRESS3, a.ADDRESS4, a.ADDRESS5, a.ADDRESS6, " +
         "a.ZIP, c.EMAIL_ADDR, a.PHONE1, a.PHONE2, COALESCE(a.Shipping, 0) as NotBilling, "
         "cs.UDF_VALUE, uv.UDF_VALUE " +
         "FROM CUSTOMER_V c LEFT JOIN CUST_ADDRESS_V a ON c.CUST_SID = a.CUST_SID " +
         "AND COALESCE(a.ACTIVE, 0) = 1 " +
         "LEFT JOIN CUST_SUPPL_V cs on cs.CUST_SID = c.CUST_SID " + "AND cs.UDF_ID in " +
         "(select u.UDF_ID from UDF_V u " + "where u.UDF_ID = cs.UDF_ID and " +
         "u.SBS_NO = c.SBS_NO and " + "u.UDF_NAME = 'KeltoLoyal') " +
         "LEFT JOIN UDF_VAL_V uv ON uv.UDF_ID = cs.UDF_ID and uv.UDF_VAL_ID = cs.UDF_VAL_ID " +
         "WHERE c.SBS_NO = " + std::to_string(sbs_no) + " AND c.CUST_SID = " + QuotedSQL(cust_sid) +
         " " + "ORDER BY NotBilling, a.ADDR_NO";
}

// Columns count from 1, as in the SELECT list, so 0 must not be passed. A row shorter than
// expected reads as null instead of past its end.
bool IsNull(const std::vector<Variant>& row, size_t column) {
  return column > row.size() || VariantIsNull(row[column - 1].Get());
}
std::string Text(const std::vector<Variant>& row, size_t column) {
  return IsNull(row, column) ? std::string() : VariantToText(row[column - 1].Get());
}

// The address line a field name selects: "Address 1" to "Address 6", else the first line.
std::string AddressLine(const std::vector<Variant>& row, const std::string& field) {
  const int digit = TrailingDigit(field);
  return Text(row, digit >= 1 && digit <= 6 ? 3 + digit : 4);
}

// Names and values of the supplement lookup: arrays 1 to 8, only the first element filled.
Variant LookupArray(const char* first) {
  std::vector<Variant> items(8);
  items[0] = Variant(first);
  return Variant::FromArray(MakeVariantArray(items, 1), VT_VARIANT);
}

}  // namespace

// Ignores case. Other texts, including an empty one, mean the status is unknown.
TOptStatus OptStatusFromText(const std::string& text) {
  const std::string upper = Upper(text);
  if (upper == "ACCEPTED") return osOptIn;
  if (upper == "DECLINED") return osOptOut;
  return osOptUnknown;
}

// The words match those OptStatusFromText accepts; unknown becomes empty text, which reads back as
// unknown.
std::string OptStatusToText(TOptStatus status) {
  switch (status) {
    case osOptIn:
      return "ACCEPTED";
    case osOptOut:
      return "DECLINED";
    default:
      return "";
  }
}

std::string TKeltoLoyaltyRetailProCustomer::FullName() const {
  if (!FirstName.empty() && !LastName.empty()) return FirstName + " " + LastName;
  return FirstName.empty() ? LastName : FirstName;
}

std::string TKeltoLoyaltyRetailProCustomer::OptStatusToDisplayString() const {
  switch (OptStatus) {
    case osOptIn:
      return "Opted In";
    case osOptOut:
      return "Opted Out";
    default:
      return "Unknown";
  }
}

// Copies address, e-mail and phone only; the customer's SID, names, loyalty id and opt status stay
// as they are.
void TKeltoLoyaltyRetailProCustomer::UpdateContactInfo(const TKeltoLoyaltyRetailProCustomer& o) {
  AddrNo = o.AddrNo;
  Address = o.Address;
  City = o.City;
  State = o.State;
  Zip = o.Zip;
  EmailAddr = o.EmailAddr;
  Phone = o.Phone;
}

// "Springfield, IL 62701" gives "Springfield"; a line without a comma is taken whole as the city.
std::string CityFromAddressLine(const std::string& line) {
  const size_t comma = line.find(',');
  return Trim(comma == std::string::npos ? line : line.substr(0, comma));
}

// "Springfield, IL 62701" gives "IL". A line without a comma is returned whole, which suits an
// address line that holds just the state.
std::string StateFromAddressLine(const std::string& line) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return Trim(line);
  // Trimmed before the search for a space; otherwise the blank after the comma would be found
  // first and the state would come out empty.
  const std::string rest = Trim(line.substr(comma + 1));
  return Trim(rest.substr(0, rest.find(' ')));
}

bool TKeltoLoyaltyRetailProCustomerLoad::GetRProCustDetails(
    THostAdapter* Adapter, const std::string& RProCustCityFieldName,
    const std::string& RProCustStateFieldName, const std::string& RProCustPhoneFieldName,
    const std::string& CustSID, int32_t SBSNum) {
  // Old values are cleared before anything can fail, so a false result never leaves the previous
  // customer's details behind. SID and subsidiary are set at once and stay set on failure.
  Clear();
  SID = CustSID;
  SubsidiaryNo = SBSNum;
  if (!ConnectHostDB(Adapter)) return false;
  const std::string sql = CustomerDetailsSQL(SBSNum, CustSID);
  KeltoLoyaltyLog->Add("GetRProCustDetails SQL: " + sql, logDEBUG);
  const auto rows = QueryRows(Adapter, sql);
  if (rows.empty()) return false;
  const std::vector<Variant>& row = rows.front();  // the billing address comes first
  ID = IsNull(row, 1) ? 0 : VariantToInt64(row[0].Get());
  LastName = Text(row, 2);
  FirstName = Text(row, 3);
  // Without a first address line, city and state are not derived and keep their cleared values.
  if (!IsNull(row, 4)) {
    Address = Text(row, 4);
    City = CityFromAddressLine(AddressLine(row, RProCustCityFieldName));
    State = StateFromAddressLine(AddressLine(row, RProCustStateFieldName));
  }
  Zip = Text(row, 10);
  EmailAddr = Text(row, 11);
  // Only a field name ending in 2 selects the second phone, as "Phone 2" does; other names fall
  // back to the first.
  if (!IsNull(row, 12)) Phone = Text(row, TrailingDigit(RProCustPhoneFieldName) == 2 ? 13 : 12);
  KeltoCustID = Text(row, 15);
  if (!IsNull(row, 16)) OptStatus = OptStatusFromText(Text(row, 16));
  return true;
}

// A negative handle is replaced by a newly created customer object, and the caller keeps it
// through the reference for later calls. The list value carries the status word and the direct
// value the loyalty id.
bool TKeltoLoyaltyRetailProCustomerLoad::SaveOptStatus(THostAdapter* adapter, int32_t& handle,
                                                       const std::string& list_value,
                                                       const std::string& direct_value) {
  if (!HaveAdapter(adapter, "SaveOptStatus")) return false;
  if (handle < 0) handle = adapter->CreateBOByID(kBOTypeCustomer);
  if (handle < 0) return false;
  // Remembers who opened the object. If the caller already had it open, its filters are left alone
  // and it is not closed here.
  const bool opened_here = adapter->BOGetState(handle) == 0;
  const Variant sbs(SubsidiaryNo);
  const Variant sid{std::string_view(SID)};
  auto reset_filters = [&] {
    if (!opened_here) return;
    adapter->BOSetFilterAttr(handle, "Cust SID", sid, 0, true, true);
    adapter->BOSetFilterAttr(handle, "Sbs No", sbs, 0, true, true);
  };
  bool editing = false;
  try {
    bool ok = true;
    if (opened_here) {
      // The chain stops at the first refusal, so the object is opened only once both filters and
      // the supplements are in place; the filters narrow it to this one customer.
      ok = adapter->BOSetFilterAttr(handle, "Sbs No", sbs, 1, true, true) == kHostSuccess &&
           adapter->BOSetFilterAttr(handle, "Cust SID", sid, 1, true, true) == kHostSuccess &&
           adapter->BOIncludeAttrForced(handle, "Supplements", true) == kHostSuccess &&
           adapter->BOOpen(handle) == kHostSuccess;
    } else {
      ok = adapter->BOIncludeAttrForced(handle, "Supplements", true) == kHostSuccess;
      if (ok) {
        adapter->BOUpdateListDataSet(handle, false, false);
        adapter->BOUpdateInstanceDataSet(handle, false, false);
      }
    }
    if (ok) {
      // Set before the call, so that an exception thrown inside BOEdit still leads to the clean-up
      // below.
      editing = true;
      ok = adapter->BOEdit(handle) == kHostSuccess;
    }
    int32_t supplements = -1;
    if (ok) supplements = adapter->GetReferenceBOForAttribute(handle, "Supplements");
    if (!ok || supplements == -1) {
      reset_filters();
      return false;
    }
    // An existing "KeltoLoyal" row is edited and a new one inserted only when none is found, which
    // avoids a second row of that name.
    if (adapter->BOLocateByAttributes(supplements, LookupArray("UDF Name"),
                                      LookupArray(kOptField))) {
      adapter->BOEdit(supplements);
    } else {
      adapter->BOInsert(supplements);
      adapter->BOSetAttributeValueByName(supplements, "UDF Name", Variant(kOptField));
    }
    adapter->BOSetAttributeValueByName(supplements, "UDF Value",
                                       Variant(std::string_view(list_value)));
    adapter->BOSetAttributeValueByName(supplements, "UDF Direct Value",
                                       Variant(std::string_view(direct_value)));
    // The supplement is posted before the customer that owns it, and the object is closed before
    // its filters are reset.
    adapter->BOPost(supplements);
    adapter->BOPost(handle);
    if (opened_here) adapter->BOClose(handle);
    reset_filters();
    return true;
  } catch (...) {
    // Leave the host's customer as it was found, then let the error through.
    try {
      if (editing && adapter->BOGetState(handle) == kBOStateEditing) adapter->BOCancel(handle);
      // The state is read afresh, because the cancel just above may have returned the object to
      // browsing, in which case it can now be closed.
      if (editing && opened_here && adapter->BOGetState(handle) == kBOStateBrowsing) {
        adapter->BOClose(handle);
      }
      reset_filters();
    } catch (const std::exception&) {
      // The original error is the one to report.
    }
    // The inner handler has finished by now, so this rethrows the error from the save and not one
    // from the clean-up.
    throw;
  }
}

bool TKeltoLoyaltyRetailProCustomerLoad::SaveKeltoOptIn(THostAdapter* Adapter,
                                                        int32_t& CustBOHandle,
                                                        const std::string& NewKeltoCustID) {
  // The fields change only after the host has saved, so a refusal or an exception leaves them at
  // the old status.
  if (!SaveOptStatus(Adapter, CustBOHandle, "ACCEPTED", NewKeltoCustID)) return false;
  KeltoCustID = NewKeltoCustID;
  OptStatus = osOptIn;
  return true;
}

// Saves an empty direct value, so opting out also removes the stored loyalty id.
bool TKeltoLoyaltyRetailProCustomerLoad::SaveKeltoOptOut(THostAdapter* Adapter,
                                                         int32_t& CustBOHandle) {
  if (!SaveOptStatus(Adapter, CustBOHandle, "DECLINED", "")) return false;
  KeltoCustID.clear();
  OptStatus = osOptOut;
  return true;
}

// Takes the customer and subsidiary from the attributes of handle 0. A failed load is reported
// through status alone, so callers have to look there before using the customer.
void LoadReceiptCustomer(THostAdapter* adapter, const std::string& city_field,
                         const std::string& state_field, TKeltoStatus& status,
                         TKeltoLoyaltyRetailProCustomerLoad& customer,
                         const std::string& phone_field) {
  const std::string sid = ReadAttrText(adapter, 0, "Bill To Cust SID");
  const auto sbs = static_cast<int32_t>(ReadAttrNumber(adapter, 0, "Subsidiary Number"));
  if (!customer.GetRProCustDetails(adapter, city_field, state_field, phone_field, sid, sbs)) {
    status.SetErrorValues("Customer Selection",
                          "Could not get customer information from Retail Pro.");
  }
}

}  // namespace kl
