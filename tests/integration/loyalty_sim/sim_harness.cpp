/*
 * Turns test calls into HTTP requests to a child simulator on loopback and returns the replies as
 * parsed JSON. SetUp must run first, since it creates the client and the authorization value that
 * Call and RawGet send. Service calls are GETs under /api/json, while control calls go under
 * /_sim. A request that gets no response throws, except in RawGet, which hands the result back as
 * it is.
 */
#include "sim_harness.h"

namespace sim_test {

std::unique_ptr<SimProcess> SimTest::sim_;

std::string CertDir() { return LOYALTY_SIM_CERT_DIR; }

SimProcess::SimProcess(const std::vector<std::string>& extra_args)
    : ChildProcess(LOYALTY_SIM_BINARY, LOYALTY_SIM_FIXTURE, extra_args) {}

std::unique_ptr<httplib::Client> MakeClient(const SimProcess& sim) {
  std::string scheme = sim.tls() ? "https" : "http";
  auto client =
      std::make_unique<httplib::Client>(scheme + "://127.0.0.1:" + std::to_string(sim.port()));
  if (sim.tls()) {
    client->set_ca_cert_path((CertDir() + "/ca.pem").c_str());
    client->enable_server_certificate_verification(true);
  }
  return client;
}

void SimTest::SetUpTestSuite() { sim_ = std::make_unique<SimProcess>(); }

void SimTest::TearDownTestSuite() { sim_.reset(); }

void SimTest::SetUp() {
  client_ = MakeClient(*sim_);
  // The process is shared by the suite, so what an earlier test left is cleared before signing in.
  Control("POST", "/reset");
  Json token = Token("store001", "Demo001!");
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a token.
  ASSERT_TRUE(token.contains("access_token")) << token.dump();
  authorization_ =
      token["token_type"].get<std::string>() + " " + token["access_token"].get<std::string>();
}

Json SimTest::Token(const std::string& user, const std::string& password,
                    const std::string& grant_type, const std::string& client_id) {
  httplib::Params params = {{"username", user},
                            {"password", password},
                            {"grant_type", grant_type},
                            {"client_id", client_id}};
  auto res = client_->Get("/api/json/token", params, httplib::Headers{});
  // Only a missing response throws here; an HTTP error status passes, and its body must still
  // parse as JSON.
  if (!res) throw std::runtime_error("token request failed");
  return Json::parse(res->body);
}

Json SimTest::CallWith(const std::string& resource, const std::string& json_data,
                       const std::string& authorization) {
  httplib::Headers headers;
  // An empty authorization sends no header at all, not an empty one.
  if (!authorization.empty()) headers.emplace("Authorization", authorization);
  auto res = client_->Get("/api/json/" + resource, {{"jsonData", json_data}}, headers);
  if (!res) throw std::runtime_error(resource + " request failed");
  return Json::parse(res->body);
}

Json SimTest::Call(const std::string& resource, const Json& request) {
  return CallWith(resource, request.dump(), authorization_);
}

httplib::Result SimTest::RawGet(const std::string& resource, const Json& request) {
  return client_->Get("/api/json/" + resource, {{"jsonData", request.dump()}},
                      httplib::Headers{{"Authorization", authorization_}});
}

Json SimTest::Control(const std::string& method, const std::string& path, const Json& body) {
  std::string full = "/_sim" + path;
  // Any method other than "GET" is posted; a GET ignores the body.
  auto res = method == "GET" ? client_->Get(full.c_str())
                             : client_->Post(full.c_str(), body.dump(), "application/json");
  if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
  return Json::parse(res->body);
}

int StatusOf(const Json& envelope) { return envelope.at("kelto_status").get<int>(); }

}  // namespace sim_test
