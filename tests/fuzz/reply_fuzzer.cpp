// A service reply through the whole client path: the HTTP client hands the body to request
// processing (JSON parse, status classification, "returnData"), the operation's reply parser
// reads it, and the facade acts on the result. The first byte picks the operation, the rest is
// the reply body; token requests get a valid token unless the token reply is the one fuzzed.
// With KL_FUZZ_SEED_SERVICE and KL_FUZZ_SEED_DIR set it records seeds instead (make-corpus).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api/api_wrapper.h"
#include "platform/exception.h"
#include "silent_log.h"

namespace kl {
namespace {

constexpr char kToken[] =
    R"({"access_token":"FUZZTOKEN","token_type":"bearer","created":1700000000,"expires":3600})";

// Builds every log line at the debug level, so the lines made from the reply are rendered too,
// and writes none.
using fuzz::SilentLog;

struct Client {
  Client() {
    settings.APIBaseURL = "https://loyalty.invalid/api/json";
    settings.ClientID = "FUZZ";
    settings.Username = "store001";
    settings.Password = "Demo001!";
    wrapper.Initialize(&settings);
    wrapper.KeltoLoyaltyAPI()->KeltoLoyaltyRESTClient().SetTransport(
        [this](const HttpClientOptions&, const HttpRequest& request) {
          HttpResponse response;
          response.status = 200;
          response.content_type = "application/json; charset=utf-8";
          response.body = request.resource == "token" && !fuzz_token ? kToken : body;
          return response;
        });
  }

  TKeltoAPISettings settings;
  TKeltoLoyaltyAPIWrapper wrapper;
  std::string body;
  bool fuzz_token = false;
};

struct Operation {
  const char* name;
  std::function<void(TKeltoLoyaltyAPIWrapper&)> run;
};

// Every operation whose reply the client reads, with requests as the module sends them, in an
// order that lets loyalty-sim's demo fixture answer each with data when seeds are recorded.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"token", [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoLoyaltyAPI()->InitConnect(); }},
      {"addCustomer",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoCustomerAPI()->AddCustomer(1007, "Gina", "Gray", "gina@example.com", "5550101",
                                           "1 Main St", "Springfield", "IL", "62701");
       }},
      {"updateCustomer",
       [](TKeltoLoyaltyAPIWrapper& w) {
         TKeltoLoyaltyAPICustomer::TCustomerDetailsRec details;
         details.ID = 1003;
         details.FirstName = "Carol";
         details.LastName = "Chen";
         w.KeltoCustomerAPI()->UpdateCustomer(details);
       }},
      {"customerStatus",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoCustomerAPI()->GetCustomerStatus(1002); }},
      {"customerStatusForProgram",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoCustomerAPI()->GetCustomerStatusForProgram(1002, "FB1");
       }},
      {"linkCustomer",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoCustomerAPI()->LinkCustomer(1004, "KC100004"); }},
      {"unlinkCustomer",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoCustomerAPI()->UnlinkCustomer(1004, "KC100004"); }},
      {"searchCustomerByName",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoCustomerAPI()->SearchCustomerByName("Alice", "Anders");
       }},
      {"searchCustomer",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoCustomerAPI()->SearchCustomerByPhoneOrEmail("5550100", "alice@example.com");
       }},
      {"eligiblePurchaseItems",
       [](TKeltoLoyaltyAPIWrapper& w) {
         std::vector<TKeltoLoyaltyProduct> products;
         w.KeltoProductAPI()->GetAllEligibleItems(products);
       }},
      {"eligiblePurchaseItemsOfItem",
       [](TKeltoLoyaltyAPIWrapper& w) {
         std::vector<TKeltoLoyaltyProduct> products;
         w.KeltoProductAPI()->GetEligibleItems("012345678905", products);
       }},
      {"addTransaction",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoFreqBuyerAPI()->AddTransaction(1002, 2, "R1-L1", "012345678905");
       }},
      {"addTransactionBatch",
       [](TKeltoLoyaltyAPIWrapper& w) {
         TAddTransactionBatchParamsRec batch;
         batch.CustomerID = 1002;
         TTransactionParams line;
         line.TransactionID = "R1-L1";
         line.ItemQty = 1;
         line.ItemCode = "012345678905";
         batch.Append(line);
         line.TransactionID = "R1-L2";
         line.ItemCode = "012345678912";
         line.ItemTransactionDate = 45000.5;
         batch.Append(line);
         w.KeltoFreqBuyerAPI()->AddTransactionBatch(batch);
       }},
      {"eligibleRewardItems",
       [](TKeltoLoyaltyAPIWrapper& w) {
         TKeltoLoyaltyRewardItems items;
         w.KeltoProductAPI()->GetEligibleRewardItems(1002, "RW000001", items);
       }},
      {"checkRedemptionEligibility",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoFreqBuyerAPI()->CheckRedemptionEligibility(1002, "885909950805");
       }},
      {"addRedemption",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoFreqBuyerAPI()->AddRedemption(1002, "RW000001", "I003", "", "", "", "", "");
       }},
      {"removeRedemption",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoFreqBuyerAPI()->RemoveRedemption(1002, "RW000001");
       }},
      {"removeTransaction",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoFreqBuyerAPI()->RemoveTransaction(1002, "R1-L1"); }},
      {"removeKeltoTransaction",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoFreqBuyerAPI()->RemoveKeltoTransaction(1002, "R1-L1", "FB000001");
       }},
      {"listOffers", [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoOffersAPI()->ListOffers(); }},
      {"mfgProgramDetails",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoOffersAPI()->LoadMFGProgramDetailsLite("OF-REB"); }},
      {"addOfferTransaction",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoOffersAPI()->AddOfferTransaction(1001, 1, "R2-L1", "4006381333931", "");
       }},
      {"addOfferRedemption",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoOffersAPI()->AddOfferRedemption(1001, "RW000002", "", "", "", "", "", "");
       }},
      {"removeOfferTransaction",
       [](TKeltoLoyaltyAPIWrapper& w) {
         w.KeltoOffersAPI()->RemoveOfferTransaction(1001, "R2-L1");
       }},
      {"customerPointsStatus",
       [](TKeltoLoyaltyAPIWrapper& w) {
         TLoadCustomerPointsStatusParamsRec p;
         p.CustomerID = 1001;
         w.KeltoPointsAPI()->LoadCustomerPointsStatus(p);
       }},
      {"addPoints", [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoPointsAPI()->AddPoints(1001, 25); }},
      {"addPointsByDollar",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoPointsAPI()->AddPointsByDollar(1001, 12.5); }},
      {"redeemPoints",
       [](TKeltoLoyaltyAPIWrapper& w) {
         TRedeemPointsParamsRec p;
         p.CustomerID = 1001;
         p.KeltoPointsRewardID = "PR-MUG";
         w.KeltoPointsAPI()->RedeemPoints(p);
       }},
      {"listPointsEvents",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoPointsAPI()->ListPointsEvents({}); }},
      {"listPointsRewards",
       [](TKeltoLoyaltyAPIWrapper& w) { w.KeltoPointsAPI()->ListPointsRewards({}); }},
  };
  return operations;
}

// Seeds: every operation once against a running service (loyalty-sim), each reply saved as the
// operation's byte followed by the body, in files named after the operation and a tag.
void RecordSeeds(const std::string& service, const std::string& folder, const std::string& tag,
                 const std::string& client_id) {
  TKeltoAPISettings settings;
  settings.APIBaseURL = service;
  settings.ClientID = client_id;
  settings.Username = "store001";
  settings.Password = "Demo001!";
  TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&settings);
  std::string last_body;
  wrapper.KeltoLoyaltyAPI()->KeltoLoyaltyRESTClient().SetTransport(
      [&last_body](const HttpClientOptions& options, const HttpRequest& request) {
        HttpClient network(options);
        HttpResponse response = network.Get(request);
        last_body = response.body;
        return response;
      });
  const auto& operations = Operations();
  for (size_t i = 0; i < operations.size(); ++i) {
    last_body.clear();
    try {
      operations[i].run(wrapper);
    } catch (const Exception&) {
    }
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02zu-", i);
    std::ofstream out(folder + "/" + prefix + operations[i].name + tag, std::ios::binary);
    out.put(static_cast<char>(i));
    out << last_body;
  }
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* service = std::getenv("KL_FUZZ_SEED_SERVICE");
  const char* folder = std::getenv("KL_FUZZ_SEED_DIR");
  if (service == nullptr || folder == nullptr) return 0;
  const char* tag = std::getenv("KL_FUZZ_SEED_TAG");
  const char* client_id = std::getenv("KL_FUZZ_SEED_CLIENT_ID");
  kl::RecordSeeds(service, folder, tag != nullptr ? tag : "",
                  client_id != nullptr ? client_id : "KELTO-RPRO9-DEMO");
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  static SilentLog log;
  static Client client;
  KeltoLoyaltyLog = &log;
  if (size == 0) return 0;
  const auto& operations = Operations();
  const size_t pick = data[0] % operations.size();
  client.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  client.fuzz_token = pick == 0;
  try {
    operations[pick].run(client.wrapper);
  } catch (const Exception&) {
    // The module's own errors are how some replies are meant to be reported.
  }
  if (client.fuzz_token) {
    // The next input starts from a signed-in connection, whatever this token reply left.
    client.fuzz_token = false;
    client.wrapper.KeltoLoyaltyAPI()->InitConnect();
  }
  return 0;
}
