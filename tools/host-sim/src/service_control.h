// The loyalty service a run points the module at: the module settings file made for the run,
// and loyalty-sim's control endpoint, which scenarios use to inject faults, move the clock and
// read the service's state.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// The client id loyalty-sim's demo fixture issues.
inline constexpr char kSimClientId[] = "KELTO-RPRO9-DEMO";

// A module settings file naming the service, in force (KL_MODULE_SETTINGS) while this lives.
// Members of a settings file already in force (the plug-in database account) are kept; those of
// `more` (e.g. "RequestTimeoutMs") are added. Unless they name an "OutboxFolder" and a
// "CacheFolder", the run gets folders of its own for them, removed with this object, so that runs
// side by side never send each other's loyalty activity nor read each other's kept store data.
class RunSettingsFile {
 public:
  RunSettingsFile(const std::string& service_url, const std::string& client_id,
                  const nlohmann::json& more = nlohmann::json::object());
  ~RunSettingsFile();
  RunSettingsFile(const RunSettingsFile&) = delete;
  RunSettingsFile& operator=(const RunSettingsFile&) = delete;

  const std::string& Path() const { return path_; }
  // Where the module keeps its outbox in this run.
  const std::string& OutboxFolder() const { return outbox_; }

 private:
  std::string path_;
  std::optional<std::string> previous_;   // the variable's value before the run
  std::vector<std::string> own_folders_;  // made for this run
  std::string outbox_;
};

// loyalty-sim's control endpoint below /_sim, found from the service's API URL
// (scheme://host:port/api/json). Plain HTTP only: the simulator listens on loopback.
class ServiceControl {
 public:
  explicit ServiceControl(const std::string& service_url);

  // The endpoint's JSON answer; throws std::runtime_error when the call fails.
  nlohmann::json Get(const std::string& path) const;
  nlohmann::json Post(const std::string& path, const nlohmann::json& body) const;

 private:
  nlohmann::json Answer(const std::string& what, int status, const std::string& body) const;

  std::string host_;
  int port_ = 0;
};

}  // namespace hostsim
