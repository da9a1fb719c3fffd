/*
 * Runs a host session in a child process that can be killed in the middle of an action and
 * replaced, driven by its parent over a socket pair with one JSON message a line. RunCrashHost is
 * the child's side: it takes a setup message, reports ready, then answers commands one by one, and
 * a command may first send dialogs up and block for their answers. CrashHost is the parent's side:
 * its requests go through Call, which starts a new host when the old one dies or is killed. The
 * commit file outlives the hosts; they append to it and Committed reads it.
 */
#include "crash_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host_error.h"
#include "session.h"
#include "snapshot_json.h"
#include "value.h"

namespace bench {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Each host numbers its receipts from its own block of invoice SIDs, so that no two receipts of
// the day share one across restarts.
constexpr int64_t kInvoicesPerHost = 10000;

// The attributes of a line the day reads.
const char* const kLineAttributes[] = {"UPC", "Qty", "Price"};

// Integers, doubles and strings keep their kind in JSON; a value holding anything else becomes
// null, which ValueFrom turns back into an empty Value.
json ValueJson(const hostsim::Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return nullptr;
}

hostsim::Value ValueFrom(const json& j) {
  // Integers are tested first because is_number is true for them as well; in the other order a
  // quantity of 2 would come back as a double.
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) return j.get<std::string>();
  return {};
}

json LinesJson(const std::vector<hostsim::Record>& records) {
  json lines = json::array();
  for (const hostsim::Record& r : records) {
    json line = json::object();
    for (const char* a : kLineAttributes) {
      const auto it = r.values.find(a);
      // An attribute the line does not have is left out of the object, not written as null.
      if (it != r.values.end()) line[a] = ValueJson(it->second);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<hostsim::Record> LinesFrom(const json& lines) {
  std::vector<hostsim::Record> records;
  // Anything but an array gives no records; ReceiptLines relies on this when it passes null for a
  // lost host.
  if (!lines.is_array()) return records;
  for (const json& line : lines) {
    hostsim::Record r;
    for (const auto& [name, value] : line.items()) r.values[name] = ValueFrom(value);
    records.push_back(r);
  }
  return records;
}

// Needs a socket, since it uses send. A partial send goes on from where it stopped, and
// MSG_NOSIGNAL makes a closed peer a false result where a SIGPIPE would otherwise end the process.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The first whole line of what was read, taken from it as a message; nothing while none is whole.
std::optional<json> TakeMessage(std::string& buffer) {
  // dump() escapes line breaks inside strings, so a raw one can only end a message. A buffer of
  // {"a":1}, a line break and {"b" yields the first object and keeps {"b" until the rest arrives.
  const size_t end = buffer.find('\n');
  if (end == std::string::npos) return std::nullopt;
  json message = json::parse(buffer.substr(0, end));
  buffer.erase(0, end + 1);
  return message;
}

// The host's end: one message a line, read as they come.
class HostLink {
 public:
  explicit HostLink(int fd) : fd_(fd) {}
  bool Send(const json& message) { return WriteAll(fd_, message.dump() + "\n"); }
  std::optional<json> Receive() {
    for (;;) {
      // The buffer is tried before reading, as one read can bring several messages; blocking first
      // could wait forever with a whole one at hand.
      if (std::optional<json> message = TakeMessage(buffer_)) return message;
      char chunk[4096];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // End of stream and a read error look the same to the caller: the other side is gone.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

// Empties the stream as it reads it, so each message carries only the text written since the one
// before.
std::string Take(std::stringstream& out) {
  std::string text = out.str();
  out.str("");
  return text;
}

// A saved receipt as the host's database holds it: written in one call at the host's commit,
// so that a kill leaves it whole or not at all.
std::function<void(const std::string&, const hostsim::Receipt&)> NoteCommits(int fd) {
  return [fd](const std::string& name, const hostsim::Receipt& receipt) {
    const json record = {{"receipt", name},
                         {"invoice", hostsim::ToText(receipt.Get("Invoice Sid"))},
                         {"lines", LinesJson(receipt.Items().Lines())}};
    const std::string text = record.dump() + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::fprintf(stderr, "the host could not note the commit of %s\n", name.c_str());
    }
  };
}

// Carries out one command. The three queries return at once, while the actions fall through to the
// end, where posted window work is run before the reply. Fields absent from the command take
// defaults, so a misspelt key is not reported.
json Do(hostsim::Session& session, const json& c) {
  const std::string cmd = c.value("cmd", "");
  const std::string name = c.value("receipt", "");
  if (cmd == "lines") {
    try {
      return {{"lines", LinesJson(session.ReceiptLines(name))}};
    } catch (const hostsim::HostError&) {
      // A HostError on this query becomes an empty list, where for other commands it would reach
      // RunCrashHost and be sent as an error.
      return {{"lines", json::array()}};
    }
  }
  if (cmd == "invoice") {
    const hostsim::Receipt* r = session.FindReceipt(name);
    return {{"invoice", r != nullptr ? hostsim::ToText(r->Get("Invoice Sid")) : ""}};
  }
  if (cmd == "is_open") return {{"open", session.OpenReceiptObject(name) != nullptr}};
  bool done = false;
  if (cmd == "open") {
    done = session.OpenReceipt(name, c.value("store", ""), c.value("type", int64_t{0}));
  } else if (cmd == "recall") {
    done = session.ReopenHeld(name, c.value("held", ""));
  } else if (cmd == "assign") {
    done = session.AssignCustomer(name, c.value("customer", int64_t{0}));
  } else if (cmd == "type") {
    done = session.ChangeInvoiceType(name, c.value("type", int64_t{0}));
  } else if (cmd == "scan") {
    done = session.Scan(name, c.value("upc", ""), hostsim::Value(c.value("qty", int64_t{1})));
  } else if (cmd == "qty") {
    done = session.ChangeLine(name, c.value("line", size_t{0}), "Qty",
                              hostsim::Value(c.value("qty", int64_t{1})));
  } else if (cmd == "delete") {
    done = session.DeleteLine(name, c.value("line", size_t{0}));
  } else if (cmd == "hold") {
    done = session.Hold(name);
  } else if (cmd == "save") {
    done = session.Save(name);
  } else if (cmd == "cancel") {
    done = session.Cancel(name);
  } else {
    return {{"done", false}, {"error", "unknown command " + cmd}};
  }
  // The host's message loop runs between the cashier's actions.
  if (session.Automation() != nullptr) session.Automation()->ProcessPosted();
  // False without an "error" field means the session itself returned false; exceptions and unknown
  // commands add that field.
  return {{"done", done}};
}

}  // namespace

// Returns 2 when no setup arrives or the commit file cannot be opened, and 0 after a quit or a
// closed link. A link lost during a dialog ends the process with 3 instead.
int RunCrashHost(int fd) {
  HostLink link(fd);
  const std::optional<json> setup = link.Receive();
  if (!setup) return 2;
  hostsim::SessionOptions options;
  options.module_path = setup->value("module", "");
  options.seed_path = setup->value("seed", "");
  options.database_path = setup->value("database", "");
  options.service_url = setup->value("service", "");
  options.module_settings = setup->value("module_settings", json::object());
  options.store_settings = setup->value("stores", std::vector<std::string>{});
  options.trace_plugin_calls = false;
  options.first_invoice = setup->value("first_invoice", int64_t{1});
  // O_APPEND lets each new host add to the records its predecessors left in the same file.
  const int commits = open(setup->value("commit_file", "").c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (commits < 0) return 2;
  options.on_saved = NoteCommits(commits);
  std::stringstream out;
  hostsim::Session session(options, out);
  if (kl::ui::UiAutomation* automation = session.Automation()) {
    // Runs inside the command that raised the dialog, so the next message received here is the
    // answer and not a new command. The lambda refers to link and out, which are declared before
    // the session and therefore outlive it.
    automation->SetModalResponder([&](kl::ui::UiAutomation& a, kl::ui::WindowId w) {
      const auto dialog = a.Snapshot(w);
      if (!dialog) return;
      if (!link.Send({{"dialog", hostsim::remote::WindowToJson(*dialog)}, {"out", Take(out)}})) {
        // _exit skips destructors and exit handlers, so the session does no closing work of its
        // own.
        _exit(3);  // the day is gone
      }
      const std::optional<json> answer = link.Receive();
      if (!answer) _exit(3);
      kl::ui::AnswerWithButton(answer->value("answer", "OK"))(a, w);
    });
  }
  link.Send({{"ready", true}, {"log", session.LogFilePath()}, {"out", Take(out)}});
  for (;;) {
    const std::optional<json> command = link.Receive();
    if (!command || command->value("cmd", "") == "quit") break;
    json reply;
    try {
      reply = Do(session, *command);
    } catch (const std::exception& e) {
      // An exception fails this one command only; the host stays up for the next.
      reply = {{"done", false}, {"error", e.what()}};
    }
    reply["out"] = Take(out);
    if (!link.Send(reply)) break;
  }
  // Closing comes before the last message so that whatever it prints still travels with the bye.
  session.CloseAll();
  link.Send({{"bye", true}, {"out", Take(out)}});
  return 0;
}

CrashHost::CrashHost(json session, std::string commit_file, std::ostream& transcript)
    : session_(std::move(session)), commit_file_(std::move(commit_file)), transcript_(transcript) {
  Start();
}

// Nothing may be thrown out of a destructor, yet reading the last messages can throw on malformed
// JSON, so the error is only printed.
CrashHost::~CrashHost() {
  try {
    Quit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the last host did not close: %s\n", e.what());
  }
}

void CrashHost::Start() {
  int pair[2];
  // Both ends close on exec, and the child reopens the way for its own end alone. Were the
  // parent's end inherited too, the host would hold its own peer open and never see the link end.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
  }
  // The strings and argv are made before the fork, so the child allocates nothing between fork and
  // exec.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string fd_text = std::to_string(pair[1]);
  std::string option = kCrashHostOption;
  char* const argv[] = {const_cast<char*>(program.c_str()), option.data(),
                        const_cast<char*>(fd_text.c_str()), nullptr};
  const pid_t day = getpid();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    // A host outlives no day: it goes when the day does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
    // reveals that case.
    if (getppid() != day) _exit(1);
    fcntl(pair[1], F_SETFD, 0);
    execv(program.c_str(), argv);
    // Reached only when execv failed. The socket then closes, and the parent finds the stream
    // ended and throws that the host did not start.
    _exit(127);
  }
  // With this copy left open, the parent would never read an end of stream when the host dies.
  close(pair[1]);
  child_ = child;
  fd_ = pair[0];
  json setup = session_;
  // Start number 0 begins at invoice 1, number 1 at 10001 and number 2 at 20001.
  setup["first_invoice"] = starts_ * kInvoicesPerHost + 1;
  setup["commit_file"] = commit_file_;
  ++starts_;
  // While this is set, Lost does not start another host; otherwise one that dies during its start
  // would be replaced without end.
  starting_ = true;
  // A null command sends nothing and just waits for the ready message.
  const json ready = Send(setup) ? Call(nullptr) : json();
  starting_ = false;
  if (!ready.is_object() || !ready.value("ready", false)) {
    throw std::runtime_error("the host did not start");
  }
  log_path_ = ready.value("log", "");
}

void CrashHost::Lost() {
  Reap(false);
  if (!starting_) Start();
}

// Without a host the descriptor is -1 and the result is false, the same as for a broken link.
bool CrashHost::Send(const json& message) {
  return fd_ >= 0 && WriteAll(fd_, message.dump() + "\n");
}

// Returns nothing in two cases, told apart by timed_out: true when the deadline passed, false when
// the link ended. Without a deadline it waits as long as it takes.
std::optional<json> CrashHost::Next(std::optional<Clock::time_point> deadline, bool& timed_out) {
  timed_out = false;
  for (;;) {
    if (std::optional<json> message = TakeMessage(buffer_)) return message;
    timespec wait{};
    timespec* bound = nullptr;
    if (deadline) {
      // The time left is worked out again on each pass, so signals and partial messages do not
      // stretch the deadline.
      const auto left = *deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        timed_out = true;
        return std::nullopt;
      }
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      // ppoll takes seconds and nanoseconds apart: 1,500,000,000 ns become 1 s and 500,000,000 ns.
      wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      bound = &wait;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ppoll(&p, 1, bound, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timed_out = true;
      return std::nullopt;
    }
    char chunk[65536];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// Returns the host's reply, or null when the host died or was killed before replying; outside a
// start, a new host is already running by then.
json CrashHost::Call(const json& command) {
  std::optional<Clock::time_point> deadline;
  if (kill_after_) deadline = Clock::now() + *kill_after_;
  // The planned kill applies to a single call. Clearing it first also keeps it from hitting the
  // call that Start makes for the next host.
  kill_after_.reset();
  if (!command.is_null() && !Send(command)) {
    Lost();
    return nullptr;
  }
  for (;;) {
    bool timed_out = false;
    const std::optional<json> message = Next(deadline, timed_out);
    if (timed_out) {
      cut_off_ = true;
      Kill();
      return nullptr;
    }
    if (!message) {
      Lost();
      return nullptr;
    }
    transcript_ << message->value("out", "");
    if (!message->contains("dialog")) {
      // A reply that beats the deadline does not cancel the kill: the host is killed right after
      // the action, and the reply is still returned. cut_off_ is set only when the action was
      // interrupted.
      if (deadline) Kill();
      return *message;
    }
    const kl::ui::WindowSnapshot dialog = hostsim::remote::WindowFromJson((*message)["dialog"]);
    // Without an answer function each dialog gets OK. The loop then waits on under the same
    // deadline, so dialogs count toward it.
    if (!Send({{"answer", answer_ ? answer_(dialog) : std::string("OK")}})) {
      Lost();
      return nullptr;
    }
  }
}

// SIGKILL cannot be caught, so the host gets no chance to close anything. On return its
// replacement is ready.
void CrashHost::Kill() {
  if (child_ > 0) kill(child_, SIGKILL);
  Reap(true);
  transcript_ << "  (the host is killed and started again)\n";
  Start();
}

void CrashHost::Reap(bool killed_by_us) {
  // Closing comes before the wait: a host that is still running finds its link ended and leaves,
  // where waitpid might otherwise block.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Half a message from the dead host would spoil the first one from its successor.
  buffer_.clear();
  killed_ = true;
  if (child_ <= 0) return;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  // Only an end by our own SIGKILL is expected. A host that crashed just before the kill reached
  // it, say with signal 11, is still recorded as a death.
  if (killed_by_us && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return;
  const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                              : "exit code " + std::to_string(WEXITSTATUS(status));
  deaths_.push_back("the host died by itself (" + how + ")");
  transcript_ << "  (" << deaths_.back() << ")\n";
}

void CrashHost::Quit() {
  if (child_ <= 0) return;
  if (Send({{"cmd", "quit"}})) {
    bool timed_out = false;
    // Reads on until the bye, so the text from closing reaches the transcript; a link that ends
    // early stops the loop too.
    while (const std::optional<json> m = Next(std::nullopt, timed_out)) {
      transcript_ << m->value("out", "");
      if (m->value("bye", false)) break;
    }
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

// Reads the file and not the host, so it also works for receipts saved by earlier hosts. The last
// record of a name wins, lines that do not parse are passed over, and the output is left untouched
// when nothing is found.
bool CrashHost::Committed(const std::string& name, std::vector<hostsim::Record>* lines) const {
  std::ifstream in(commit_file_);
  std::string line;
  json found;
  while (std::getline(in, line)) {
    const json record = json::parse(line, nullptr, false);
    if (record.is_object() && record.value("receipt", "") == name) found = record;
  }
  if (found.is_null()) return false;
  if (lines != nullptr) *lines = LinesFrom(found.value("lines", json::array()));
  return true;
}

// The command names and keys here and in the methods below must match those read in Do.
bool CrashHost::OpenReceipt(const std::string& name, const std::string& store,
                            int64_t invoice_type) {
  return Act({{"cmd", "open"}, {"receipt", name}, {"store", store}, {"type", invoice_type}});
}
bool CrashHost::ReopenHeld(const std::string& name, const std::string& held) {
  return Act({{"cmd", "recall"}, {"receipt", name}, {"held", held}});
}
bool CrashHost::AssignCustomer(const std::string& name, int64_t customer) {
  return Act({{"cmd", "assign"}, {"receipt", name}, {"customer", customer}});
}
bool CrashHost::ChangeInvoiceType(const std::string& name, int64_t invoice_type) {
  return Act({{"cmd", "type"}, {"receipt", name}, {"type", invoice_type}});
}
bool CrashHost::Scan(const std::string& name, const std::string& upc, int64_t qty) {
  return Act({{"cmd", "scan"}, {"receipt", name}, {"upc", upc}, {"qty", qty}});
}
bool CrashHost::ChangeQty(const std::string& name, size_t line, int64_t qty) {
  return Act({{"cmd", "qty"}, {"receipt", name}, {"line", line}, {"qty", qty}});
}
bool CrashHost::DeleteLine(const std::string& name, size_t line) {
  return Act({{"cmd", "delete"}, {"receipt", name}, {"line", line}});
}
bool CrashHost::Hold(const std::string& name) { return Act({{"cmd", "hold"}, {"receipt", name}}); }
bool CrashHost::Save(const std::string& name) { return Act({{"cmd", "save"}, {"receipt", name}}); }
bool CrashHost::Cancel(const std::string& name) {
  return Act({{"cmd", "cancel"}, {"receipt", name}});
}
// Queries go through Call as well, so a planned kill can fall on them; the result is then an empty
// list if no reply came.
std::vector<hostsim::Record> CrashHost::ReceiptLines(const std::string& name) {
  const json reply = Call({{"cmd", "lines"}, {"receipt", name}});
  return reply.is_object() ? LinesFrom(reply.value("lines", json::array())) : LinesFrom(nullptr);
}
std::string CrashHost::InvoiceSid(const std::string& name) {
  const json reply = Call({{"cmd", "invoice"}, {"receipt", name}});
  return reply.is_object() ? reply.value("invoice", "") : "";
}
bool CrashHost::IsOpen(const std::string& name) {
  const json reply = Call({{"cmd", "is_open"}, {"receipt", name}});
  // A host lost during the question counts as the receipt not being open.
  return reply.is_object() && reply.value("open", false);
}

}  // namespace bench
