/*
 * Points the module at a loyalty service through a temporary settings file, and calls the
 * simulator's control endpoint over HTTP. RunSettingsFile changes an environment variable of the
 * whole process and restores it on destruction, so objects whose lives overlap must end in reverse
 * order. ServiceControl splits the URL once; Get and Post each open a client of their own and pass
 * the reply through Answer, which throws unless it is a 200 with JSON.
 */
#include "service_control.h"

#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace hostsim {

using nlohmann::json;

RunSettingsFile::RunSettingsFile(const std::string& service_url, const std::string& client_id,
                                 const json& more) {
  // Later writes win: the file already in force, then the URL and client id, then more, which can
  // therefore replace even those two. A file that cannot be read or holds no JSON object counts as
  // empty.
  json settings = json::object();
  if (const char* current = std::getenv("KL_MODULE_SETTINGS"); current != nullptr) {
    previous_ = current;
    std::ifstream in(current);
    const json existing = json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (existing.is_object()) settings = existing;
  }
  settings["APIBaseURL"] = service_url;
  settings["ClientID"] = client_id;
  settings.update(more);

  const char* tmp = std::getenv("TMPDIR");
  const std::string tmp_dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // A run keeps its outbox and the stores' kept data apart from every other run's.
  for (const char* key : {"OutboxFolder", "CacheFolder"}) {
    if (settings.contains(key)) continue;
    // mkdtemp writes the final name over the X's in place, so folder holds the real path
    // afterwards.
    std::string folder = tmp_dir + "/host-sim-" + key + ".XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      throw std::runtime_error(std::string("Cannot make the folder for ") + key + " " + folder);
    }
    own_folders_.push_back(folder);
    settings[key] = folder;
  }
  if (settings["OutboxFolder"].is_string()) outbox_ = settings["OutboxFolder"].get<std::string>();
  std::string path = tmp_dir + "/host-sim-settings.XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("Cannot make the module settings file " + path);
  const std::string text = settings.dump(2) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(path.c_str());
    throw std::runtime_error("Cannot write the module settings file " + path);
  }
  path_ = path;
  // The variable changes last, once the file is complete, so a throw above leaves the environment
  // as it was.
  setenv("KL_MODULE_SETTINGS", path_.c_str(), 1);
}

RunSettingsFile::~RunSettingsFile() {
  // No previous value means the variable was not set at all, so it is removed rather than set to
  // an empty text.
  if (previous_) {
    setenv("KL_MODULE_SETTINGS", previous_->c_str(), 1);
  } else {
    unsetenv("KL_MODULE_SETTINGS");
  }
  unlink(path_.c_str());
  for (const std::string& folder : own_folders_) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

ServiceControl::ServiceControl(const std::string& service_url) {
  static const std::regex url(R"(^http://([^/:]+):(\d+)(/.*)?$)");
  std::smatch m;
  if (!std::regex_match(service_url, m, url)) {
    throw std::runtime_error("The service URL \"" + service_url +
                             "\" is not http://host:port/...; loyalty-sim's control endpoint "
                             "is reached over plain HTTP");
  }
  host_ = m[1];
  port_ = std::stoi(m[2]);
}

json ServiceControl::Answer(const std::string& what, int status, const std::string& body) const {
  if (status != 200) {
    throw std::runtime_error("loyalty-sim " + what + " answered HTTP " + std::to_string(status) +
                             ": " + body);
  }
  const json answer = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded()) throw std::runtime_error("loyalty-sim " + what + " answered no JSON");
  return answer;
}

json ServiceControl::Get(const std::string& path) const {
  httplib::Client client(host_, port_);
  const auto result = client.Get(("/_sim" + path).c_str());
  // No result means no HTTP exchange took place; an error status still is a result and is reported
  // by Answer.
  if (!result) throw std::runtime_error("loyalty-sim is not reachable for GET /_sim" + path);
  return Answer("GET /_sim" + path, result->status, result->body);
}

json ServiceControl::Post(const std::string& path, const json& body) const {
  httplib::Client client(host_, port_);
  const auto result = client.Post(("/_sim" + path).c_str(), body.dump(), "application/json");
  if (!result) throw std::runtime_error("loyalty-sim is not reachable for POST /_sim" + path);
  return Answer("POST /_sim" + path, result->status, result->body);
}

}  // namespace hostsim
