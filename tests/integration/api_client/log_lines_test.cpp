// What the module's log file keeps of calls to a service that answers with texts of its own
// choosing: one line per entry whatever the texts hold, and no customer's contact data.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "api_client_fixture.h"
#include "platform/text.h"

namespace kl::api_it {
namespace {

// The module's logger, writing its file, for the test's length.
class FileLog {
 public:
  explicit FileLog(const std::string& base) : previous_(KeltoLoyaltyLog) {
    log_.SetFilename(base);
    std::filesystem::remove(log_.Filename());
    KeltoLoyaltyLog = &log_;
  }
  ~FileLog() {
    KeltoLoyaltyLog = previous_;
    const std::string file = log_.Filename();
    log_.CloseLogFile();
    std::filesystem::remove(file);
  }
  std::vector<std::string> Lines() const {
    std::ifstream in(log_.Filename(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
    return lines;
  }
  TKeltoLoyaltyPluginLogger log_;

 private:
  TKeltoLoyaltyPluginLogger* previous_;
};

class LogLinesTest : public ApiClientTest {
 protected:
  std::string Base() const { return std::string("LogLinesTest_") + (tls() ? "Https" : "Http"); }
};

TEST_P(LogLinesTest, AServiceTextWithLineBreaksStaysInItsEntry) {
  FileLog file(Base());
  // The reader's complaint quotes the value it could not convert, decoded.
  const std::string forged = "[2027-01-04 10:00:00] Points sent for Bob";
  Fault({{"resource", "customerStatus"},
         {"kind", "return_data"},
         {"return_data", {{"customerID", "7\r\n" + forged + "\n\x1b[2Jdone"}}}});
  EXPECT_FALSE(wrapper.KeltoCustomerAPI()->GetCustomerStatus(1002));
  const std::vector<std::string> lines = file.Lines();
  ASSERT_FALSE(lines.empty());
  const std::regex entry(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] customerStatus-.*\r)");
  bool complaint = false;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, entry)) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    complaint |= line.find("LOAD DATA FAIL") != std::string::npos &&
                 line.find("7\\r\\n" + forged + "\\n\\x1b[2Jdone") != std::string::npos;
  }
  EXPECT_TRUE(complaint);
}

TEST_P(LogLinesTest, AFailedCallLogsItsCustomersContactDataMasked) {
  FileLog file(Base());
  Fault({{"resource", "updateCustomer"}, {"kind", "status"}, {"status", 550}});
  TKeltoLoyaltyAPICustomer::TCustomerDetailsRec gina;
  gina.ID = 1007;
  gina.FirstName = "Gina";
  gina.EmailAddr = "gina@example.com";
  gina.Phone = "5552010007";
  gina.Address = "12 Main Street";
  EXPECT_FALSE(wrapper.KeltoCustomerAPI()->UpdateCustomer(gina));
  std::string text;
  for (const std::string& line : file.Lines()) text += line + "\n";
  // The file is in the system's code page.
  EXPECT_NE(text.find(Utf8ToAnsi(R"("email_address":"g…@example.com")")), std::string::npos);
  EXPECT_NE(text.find(Utf8ToAnsi(R"("phone":"…0007")")), std::string::npos);
  EXPECT_EQ(text.find("gina@"), std::string::npos) << text;
  EXPECT_EQ(text.find("5552010007"), std::string::npos) << text;
  EXPECT_NE(text.find(Utf8ToAnsi(R"("address":"…et")")), std::string::npos);
  EXPECT_EQ(text.find("Main Street"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Transports, LogLinesTest, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
