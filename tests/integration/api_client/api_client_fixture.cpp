/*
 * Runs one simulator per transport, started by the first test that needs it and kept in a static
 * map until the suite ends, so later tests pay only for a reset. SetUp depends on its order: the
 * process, a control client made for it, the reset sent through that client, then the wrapper with
 * settings naming the simulator's port.
 */
#include "api_client_fixture.h"

#include "api/service_reachability.h"

#include <stdexcept>

#include "../../support/fresh_connections.h"

namespace kl::api_it {

std::map<bool, std::unique_ptr<sim_test::SimProcess>> ApiClientTest::sims_;

void ApiClientTest::TearDownTestSuite() { sims_.clear(); }

// Throws std::out_of_range when SetUp has not yet made an entry for this transport.
const sim_test::SimProcess& ApiClientTest::sim() const { return *sims_.at(tls()); }

void ApiClientTest::SetUp() {
  auto& slot = sims_[tls()];
  if (!slot) {
    std::vector<std::string> args;
    if (tls()) {
      args = {"--tls", "--cert", sim_test::CertDir() + "/server.pem", "--key",
              sim_test::CertDir() + "/server.key"};
    }
    slot = std::make_unique<sim_test::SimProcess>(args);
  }
  control_ = sim_test::MakeClient(sim());
  Control("POST", "/reset");
  test::ForgetServiceConnections();
  // A service an earlier test left unreachable is another test's outage.
  TServiceReachability::Instance().Reset();
  settings.APIBaseURL = BaseURL();
  settings.ClientID = sim_test::kClientId;
  settings.Username = "store001";
  settings.Password = "Demo001!";
  settings.CABundle = sim_test::CertDir() + "/ca.pem";
  settings.Timeout = std::chrono::seconds(10);
  wrapper.Initialize(&settings);
}

std::string ApiClientTest::BaseURL() const {
  return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(sim().port()) +
         "/api/json";
}

Json ApiClientTest::Control(const std::string& method, const std::string& path, const Json& body) {
  std::string full = "/_sim" + path;
  // Only "GET" is told apart: it drops the body, and any other method goes out as a POST.
  auto res = method == "GET" ? control_->Get(full.c_str())
                             : control_->Post(full.c_str(), body.dump(), "application/json");
  if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
  return Json::parse(res->body);
}

long ApiClientTest::RequestsOf(const std::string& resource) {
  // A resource absent from the counters counts as 0, so tests can assert that nothing was sent.
  Json requests = Counters()["requests"];
  return requests.contains(resource) ? requests[resource].get<long>() : 0;
}

std::string TransportName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Https" : "Http";
}

}  // namespace kl::api_it
