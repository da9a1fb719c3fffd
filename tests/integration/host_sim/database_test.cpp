// ExecSQL: the row shapes the module reads, null handling, failures, the plug-in account, and
// SQLite answering the module's Oracle-dialect queries as Oracle does.
#include <gtest/gtest.h>

#include "host_error.h"
#include "test_host.h"

namespace hostsim::test {
namespace {

// Checks what ExecSQL answers, from the shape of the returned arrays to the text of single values.
// SetUp connects one client, Run stores the latest result in rows_, and Cell and RowBounds read
// from it, so they need a Run first and see only the newest one. ExecSQL answers -1 when the query
// ran, even without rows, and an error code when it failed. ConnectTest stands apart with a host
// of its own, because the fixture's client is already connected.
class ExecSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = host_.Client(nullptr);
    ASSERT_TRUE(client_->Connect("", "pluginuser", "retail"));
  }
  // Row r, column c of the last result, through the arrays' own bounds.
  kl::Variant Cell(int32_t r, int32_t c) {
    // A row is an array inside the array of rows, so a cell takes two lookups: row r first, then
    // column c within it.
    const kl::Variant row = kl::ArrayElement(kl::VariantArray(rows_.Get()), r);
    return kl::ArrayElement(kl::VariantArray(row.Get()), c);
  }
  int32_t Run(const std::string& sql) { return client_->ExecSQL(sql, &rows_); }
  // Needs an array in rows_. A failed query leaves a null variant there, so the tests assert -1
  // from Run before asking for bounds.
  kl::ArrayBounds RowBounds() { return *kl::ArrayBoundsOf(kl::VariantArray(rows_.Get())); }

  TestHost host_;
  std::unique_ptr<kl::THostAdapter> client_;
  kl::Variant rows_;
};

TEST_F(ExecSqlTest, RowsAndColumnsCountFromOneWithNullsAsNullVariants) {
  // The two customers are picked for their gaps: 1003 has no e-mail address and 1007 has no first
  // name.
  ASSERT_EQ(-1, Run("SELECT CUST_ID, FIRST_NAME, EMAIL_ADDR FROM CUSTOMER_V "
                    "WHERE CUST_ID IN (1003, 1007) ORDER BY CUST_ID"));
  EXPECT_EQ(1, RowBounds().lower);
  EXPECT_EQ(2, RowBounds().upper);
  const kl::Variant first = kl::ArrayElement(kl::VariantArray(rows_.Get()), 1);
  EXPECT_EQ(1, kl::ArrayBoundsOf(kl::VariantArray(first.Get()))->lower);
  EXPECT_EQ(3, kl::ArrayBoundsOf(kl::VariantArray(first.Get()))->upper);
  EXPECT_EQ(1003, kl::VariantToLong(Cell(1, 1).Get()));
  EXPECT_EQ("Carol", kl::VariantToText(Cell(1, 2).Get()));
  // A database null keeps its own type, VT_NULL, so a caller can tell it from an empty text.
  EXPECT_EQ(VT_NULL, Cell(1, 3).Get().vt);
  EXPECT_EQ(VT_NULL, Cell(2, 2).Get().vt);
}

TEST_F(ExecSqlTest, QueryWithoutRowsAnswersAnEmptyArray) {
  ASSERT_EQ(-1, Run("SELECT UPC FROM INVENTORY_V WHERE ITEM_SID = '999'"));
  // Rows count from 1, so an upper bound of 0 means there are none. The call itself still counts
  // as a success.
  EXPECT_EQ(0, RowBounds().upper);
}

TEST_F(ExecSqlTest, FailuresAnswerACodeAndNullRows) {
  const int32_t code = Run("SELECT NOPE FROM NOWHERE_V");
  EXPECT_EQ(kErrSql, code);
  EXPECT_EQ(kErrSql, client_->Get_LastErrorCode());
  // Only the view's name is looked for, so the rest of the message may change freely.
  EXPECT_NE(std::string::npos, client_->Get_LastErrorMessage().find("NOWHERE_V"));
  // A caller that overlooks the code finds null here and not an array of rows.
  EXPECT_TRUE(kl::VariantIsNull(rows_.Get()));

  // A second client of the same host is refused although client_ is connected: the connection
  // belongs to the client, not to the host.
  auto other = host_.Client(nullptr);
  EXPECT_EQ(kErrNotConnected, other->ExecSQL("SELECT 1 FROM UDF_V", &rows_));
}

TEST(ConnectTest, ChecksThePluginAccountIgnoringCase) {
  TestHost host;
  struct Case {
    const char* user;
    const char* password;
    bool connects;
  };
  for (const Case& c : {Case{"pluginuser", "retail", true}, Case{"Pluginuser", "Retail", true},
                        Case{"pluginuser", "wrong", false}, Case{"someone", "retail", false}}) {
    // Each case gets a new client, so neither a connection nor an error code carries over from the
    // case before.
    auto client = host.Client(nullptr);
    EXPECT_EQ(c.connects, client->Connect("", c.user, c.password)) << c.user << "/" << c.password;
    EXPECT_EQ(c.connects, client->Get_Connected());
    if (!c.connects) {
      EXPECT_EQ(kErrLoginFailed, client->Get_LastErrorCode());
    }
  }
}

// The module looks an item up by a formatted UPC given as a numeric literal; the host compares
// the text column with it as a number, as Oracle does.
TEST_F(ExecSqlTest, UpcComparedWithANumericLiteralIgnoresLeadingZeros) {
  struct Case {
    const char* literal;
    const char* found;  // "" when no item has it
  };
  // Leading zeros do not count in a number: 0012345678905, 012345678905 and 12345678905 all find
  // the item stored as 012345678905. It works the other way too, as 036000291452 finds the longer
  // 0036000291452.
  for (const Case& c :
       {Case{"0012345678905", "012345678905"}, Case{"012345678905", "012345678905"},
        Case{"12345678905", "012345678905"}, Case{"0036000291452", "0036000291452"},
        Case{"036000291452", "0036000291452"}, Case{"4006381333931", "4006381333931"},
        Case{"885909950805", "885909950805"}, Case{"0885909950805", "885909950805"},
        Case{"123456789012", ""}}) {
    // The literal is appended without quotes, which makes it a number in the SQL; in quotes it
    // would be compared as text.
    ASSERT_EQ(-1, Run(std::string(" SELECT UPC FROM inventory_v WHERE UPC = ") + c.literal));
    if (*c.found == '\0') {
      EXPECT_EQ(0, RowBounds().upper) << c.literal;
    } else {
      ASSERT_GE(RowBounds().upper, 1) << c.literal;
      // The answer is the stored text with its own zeros, not the literal that was asked for.
      EXPECT_EQ(c.found, kl::VariantToText(Cell(1, 1).Get())) << c.literal;
    }
  }
}

TEST_F(ExecSqlTest, ToCharAnswersOracleText) {
  // Oracle writes no zero before the decimal point and no trailing zeros, so 0.5 becomes .5, 12.50
  // becomes 12.5 and -0.25 becomes -.25. A null stays null, and a text passes through unchanged.
  ASSERT_EQ(-1, Run("SELECT TO_CHAR(5), TO_CHAR(0.5), TO_CHAR(12.50), TO_CHAR(NULL), "
                    "TO_CHAR('x'), TO_CHAR(-0.25)"));
  EXPECT_EQ(VT_BSTR, Cell(1, 1).Get().vt);
  EXPECT_EQ("5", kl::VariantToText(Cell(1, 1).Get()));
  EXPECT_EQ(".5", kl::VariantToText(Cell(1, 2).Get()));
  EXPECT_EQ("12.5", kl::VariantToText(Cell(1, 3).Get()));
  EXPECT_EQ(VT_NULL, Cell(1, 4).Get().vt);
  EXPECT_EQ("x", kl::VariantToText(Cell(1, 5).Get()));
  EXPECT_EQ("-.25", kl::VariantToText(Cell(1, 6).Get()));
}

TEST_F(ExecSqlTest, TheModulesLookupsAnswerFromTheSeed) {
  // Reasons are looked up by name within one subsidiary, and only among the active ones.
  ASSERT_EQ(-1, Run("SELECT disc_reason_id FROM DISC_REASON_V WHERE active = 1 AND sbs_no = 1 "
                    "AND local_disc_reason_name = 'Kelto Loyalty'"));
  EXPECT_EQ("101", kl::VariantToText(Cell(1, 1).Get()));
  ASSERT_EQ(-1, Run("SELECT disc_reason_id FROM DISC_REASON_V WHERE active = 1 AND sbs_no = 2 "
                    "AND local_disc_reason_name = 'Old Loyalty'"));
  EXPECT_EQ(0, RowBounds().upper);  // inactive
  ASSERT_EQ(-1, Run("SELECT DISTINCT SBS_NO, SBS_NAME, STORE_NO, STORE_NAME, STORE_CODE FROM "
                    "SBS_STORE_LIST_V ORDER BY SBS_NO, STORE_NO"));
  ASSERT_EQ(3, RowBounds().upper);
  // Column 5 is STORE_CODE, a text: the first store keeps its zeros as 001, while the third is
  // plain 1.
  EXPECT_EQ("001", kl::VariantToText(Cell(1, 5).Get()));
  EXPECT_EQ("1", kl::VariantToText(Cell(3, 5).Get()));
}

// The left joins keep the customer's row when there is no address or opt status. The ACTIVE test
// sits in the join condition for the same reason: in the WHERE clause it would drop a customer who
// has only inactive addresses. The supplement field is matched by name within the customer's own
// subsidiary. Addresses not marked as shipping sort first, then by address number.
std::string CustomerDetailsSql(int sbs, const std::string& sid) {
  return "SELECT c.CUST_ID, c.LAST_NAME, c.FIRST_NAME, a.ADDRESS1, a.ADDRESS2, a.ADDRESS3, "
         "a.ADDRESS4, a.ADDRESS5, a.ADDRESS6, a.ZIP, c.EMAIL_ADDR, a.PHONE1, a.PHONE2, "
         "COALESCE(a.Shipping, 0) as NotBilling, cs.UDF_VALUE, uv.UDF_VALUE FROM CUSTOMER_V c "
         "LEFT JOIN CUST_ADDRESS_V a ON c.CUST_SID = a.CUST_SID AND COALESCE(a.ACTIVE, 0) = 1 "
         "LEFT JOIN CUST_SUPPL_V cs on cs.CUST_SID = c.CUST_SID AND cs.UDF_ID in (select "
         "u.UDF_ID from UDF_V u where u.UDF_ID = cs.UDF_ID and u.SBS_NO = c.SBS_NO and "
         "u.UDF_NAME = 'KeltoLoyal') LEFT JOIN UDF_VAL_V uv ON uv.UDF_ID = cs.UDF_ID and "
         "uv.UDF_VAL_ID = cs.UDF_VAL_ID WHERE c.SBS_NO = " +
         std::to_string(sbs) + " AND c.CUST_SID = '" + sid + "' ORDER BY NotBilling, a.ADDR_NO";
}

TEST_F(ExecSqlTest, CustomerDetailsPutTheBillingAddressAndTheOptStatusFirst) {
  struct Case {
    int sbs;
    const char* sid;
    const char* address1;  // "" for none
    const char* direct;
    const char* list;
  };
  // The second customer has a list value without a direct one, so the two columns are shown to be
  // filled independently.
  for (const Case& c : {Case{1, "5001001", "12 Elm Street", "KC100001", "ACCEPTED"},
                        Case{1, "5001005", "", "", "DECLINED"},
                        Case{1, "5001006", "", "", ""},  // only an inactive address
                        Case{2, "5002001", "44 Outlet Way", "", ""}}) {
    ASSERT_EQ(-1, Run(CustomerDetailsSql(c.sbs, c.sid))) << c.sid;
    // A customer with several active addresses answers several rows, so only a minimum is asserted
    // and the first row is judged.
    ASSERT_GE(RowBounds().upper, 1) << c.sid;
    // Columns 4, 15 and 16 are the first address line, the direct value and the list value. Nulls
    // from the left joins read as empty text, which is what the empty expectations match.
    EXPECT_EQ(c.address1, kl::VariantToText(Cell(1, 4).Get())) << c.sid;
    EXPECT_EQ(c.direct, kl::VariantToText(Cell(1, 15).Get())) << c.sid;
    EXPECT_EQ(c.list, kl::VariantToText(Cell(1, 16).Get())) << c.sid;
  }
}

}  // namespace
}  // namespace hostsim::test
