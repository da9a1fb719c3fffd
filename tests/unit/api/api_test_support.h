// Test doubles of the service client's surroundings: a log that keeps its lines, and a
// scripted service standing in for the network.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "api/connection.h"
#include "foundation/plugin_logger.h"
#include "platform/http_client.h"
#include "../../support/captured_log.h"

namespace kl::api_test {

struct LogLine {
  std::string text;
  TLogLevel level;
  bool operator==(const LogLine&) const = default;
};

// Keeps what passes the level filter, and gives the texts alone.
class CapturedLog : public test::LeveledLog<LogLine> {
 public:
  using LeveledLog::LeveledLog;
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
  }
};

// Answers requests from a script; a reply of "!drop" raises as a lost connection does.
class ScriptedService {
 public:
  void Reply(std::string body, int status = 200) { replies_.push_back({status, std::move(body)}); }
  void Token(const std::string& token = "T1") {
    Reply(R"({"access_token":")" + token +
          R"(","token_type":"bearer","created":1700000000,"expires":3600})");
  }
  void Attach(TKeltoLoyaltyAPI& api) {
    api.KeltoLoyaltyRESTClient().SetTransport(
        [this](const HttpClientOptions&, const HttpRequest& request) { return Answer(request); });
  }
  std::vector<HttpRequest> requests;

 private:
  HttpResponse Answer(const HttpRequest& request) {
    requests.push_back(request);
    if (replies_.empty()) throw EHttpError("no scripted reply for " + request.resource);
    auto [status, body] = replies_.front();
    replies_.pop_front();
    if (body == "!drop") throw EHttpError("connection dropped");
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
  }
  std::deque<std::pair<int, std::string>> replies_;
};

// The value of a query parameter of a recorded request; empty when absent.
inline std::string Param(const HttpRequest& request, const std::string& name) {
  for (const auto& [n, v] : request.query) {
    if (n == name) return v;
  }
  return {};
}

inline std::string Header(const HttpRequest& request, const std::string& name) {
  for (const auto& [n, v] : request.headers) {
    if (n == name) return v;
  }
  return {};
}

inline TKeltoAPISettings DemoSettings() {
  TKeltoAPISettings s;
  s.APIBaseURL = "https://loyalty.example/api/json";
  s.ClientID = "CLIENT";
  s.Username = "store001";
  s.Password = "Secret1!";
  return s;
}

}  // namespace kl::api_test
