// A host that can lose its power: host-sim with the module loaded runs in a child process (this
// program started again in its host mode) and the day drives it over a socket, so that a kill
// (SIGKILL) is a real one: the module's threads, its open files and whatever it had not yet
// written go with the process. The next host starts over the same host database, outbox folder
// and kept store data, as a workstation does after a power cut.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "nlohmann/json.hpp"
#include "store_host.h"

namespace bench {

// The option that starts this program as the host: `--crash-host FD`, FD the socket to the day.
constexpr char kCrashHostOption[] = "--crash-host";
// Runs the host's side over the socket fd until told to quit; the process's exit code.
int RunCrashHost(int fd);

class CrashHost final : public StoreHost {
 public:
  // session: what every host is started with (module, seed, database, service, module
  // settings, stores); commit_file: where a host notes each receipt it saved, as the host's
  // database would hold it, at the moment it commits.
  CrashHost(nlohmann::json session, std::string commit_file, std::ostream& transcript);
  ~CrashHost() override;
  CrashHost(const CrashHost&) = delete;
  CrashHost& operator=(const CrashHost&) = delete;

  bool OpenReceipt(const std::string& name, const std::string& store,
                   int64_t invoice_type) override;
  bool ReopenHeld(const std::string& name, const std::string& held) override;
  bool AssignCustomer(const std::string& name, int64_t customer) override;
  bool ChangeInvoiceType(const std::string& name, int64_t invoice_type) override;
  bool Scan(const std::string& name, const std::string& upc, int64_t qty) override;
  bool ChangeQty(const std::string& name, size_t line, int64_t qty) override;
  bool DeleteLine(const std::string& name, size_t line) override;
  bool Hold(const std::string& name) override;
  bool Save(const std::string& name) override;
  bool Cancel(const std::string& name) override;
  std::vector<hostsim::Record> ReceiptLines(const std::string& name) override;
  std::string InvoiceSid(const std::string& name) override;
  bool IsOpen(const std::string& name) override;
  void ProcessPosted() override {}  // the host runs its message loop after every action
  void AnswerDialogsWith(DialogAnswerer answer) override { answer_ = std::move(answer); }
  hostsim::DialogBook* Dialogs() override { return nullptr; }

  // Kills the host now and starts the next one.
  void Kill();
  // The next action is cut off by a kill this long after it was asked for; when it ends
  // first, the kill falls right after it.
  void KillWithin(std::chrono::microseconds after) { kill_after_ = after; }
  // A kill (or a death of the host's own) fell since the last ClearKilled: whatever was open
  // went with the host.
  bool Killed() const { return killed_; }
  // The last kill armed by KillWithin fell before the action's answer came.
  bool CutOff() const { return cut_off_; }
  void ClearKilled() { killed_ = cut_off_ = false; }
  // Whether a host of the day committed the receipt, and its lines as committed.
  bool Committed(const std::string& name, std::vector<hostsim::Record>* lines) const;

  int Starts() const { return starts_; }
  // Hosts that died without being killed, and how.
  const std::vector<std::string>& Deaths() const { return deaths_; }
  const std::string& LogFilePath() const { return log_path_; }
  // Lets the host go as at closing: the module unloads.
  void Quit();

 private:
  void Start();
  void Reap(bool killed_by_us);
  bool Send(const nlohmann::json& message);
  // The next message of the host; nullopt when it died, or when `deadline` passed first.
  std::optional<nlohmann::json> Next(std::optional<std::chrono::steady_clock::time_point> deadline,
                                     bool& timed_out);
  // Asks the host to do something and answers its reply (dialogs answered meanwhile); null
  // when the host was killed or died before it replied.
  nlohmann::json Call(const nlohmann::json& command);
  bool Act(const nlohmann::json& command) {
    const nlohmann::json reply = Call(command);
    return reply.is_object() && reply.value("done", false);
  }
  // The host died: the next one starts, unless this one was only starting.
  void Lost();

  nlohmann::json session_;
  std::string commit_file_;
  std::ostream& transcript_;
  DialogAnswerer answer_;
  pid_t child_ = -1;
  int fd_ = -1;
  std::string buffer_;
  std::string log_path_;
  std::optional<std::chrono::microseconds> kill_after_;
  bool killed_ = false;
  bool cut_off_ = false;
  bool starting_ = false;
  int starts_ = 0;
  std::vector<std::string> deaths_;
};

}  // namespace bench
