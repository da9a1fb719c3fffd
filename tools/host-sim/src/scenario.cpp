/*
 * Plays a JSON scenario against a host session and counts what went through, what was refused and
 * which expectations were unmet. RunScenarioText merges the scenario's settings into the options,
 * opens the session and hands both steps and session to a Runner. The Runner sends actions to the
 * session, the module's windows or the loyalty service, and turns expectations into checks. One
 * step counter serves the main loop and the modal window worker, so a window opened in the middle
 * of an action takes over the steps that follow. The screens are closed before the dialogs are
 * settled and the after_close steps are played.
 */
#include "scenario.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "foundation/outbox.h"
#include "host_error.h"
#include "service_control.h"
#include "service_expectations.h"
#include "window_steps.h"

namespace hostsim {
namespace {

using nlohmann::json;

// Integers are tested before numbers, because is_number is true for both: 2 becomes an int64_t and
// 2.0 a double. A boolean becomes 1 or 0 and null an empty Value. What is left must be a string;
// an array or object makes get throw.
Value JsonValue(const json& j) {
  if (j.is_null()) return {};
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number()) return j.get<double>();
  if (j.is_boolean()) return int64_t{j.get<bool>() ? 1 : 0};
  return j.get<std::string>();
}

// Reads the module's log from where it stood when the session began.
class LogWatch {
 public:
  // Opened at its end, so tellg gives the size. With no file yet the start is 0, and all that is
  // written later counts as new.
  explicit LogWatch(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    start_ = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  }
  // Opens the file afresh on each call, so lines written since the last call are seen too. A
  // missing file reads as empty text.
  std::string NewText() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return {};
    in.seekg(start_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::streamoff start_ = 0;
};

// Holds references to the session, stream, log and steps, so all four must outlive it. It cannot
// be copied, since the callback it leaves with the session captures its address.
class Runner {
 public:
  Runner(Session& session, std::ostream& out, const LogWatch& log, const json& steps)
      : session_(session), out_(out), log_(log), windows_(session.Automation()), steps_(steps) {
    session_.Dialogs().SetWindowWorker(
        [this](kl::ui::UiAutomation& automation, kl::ui::WindowId window,
               const kl::ui::WindowSnapshot& shown) { WorkModal(automation, window, shown); });
  }
  // Takes the callback back while the session still exists; left in place, it would point to a
  // destroyed Runner.
  ~Runner() { session_.Dialogs().SetWindowWorker({}); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Plays the scenario's steps in order; expectations on the log after the end wait for
  // PlayClosing, once every screen has closed.
  void PlayAll() {
    while (next_ < steps_.size()) PlayNext();
  }
  void PlayClosing() {
    // Goes straight to Step, as PlayNext would put these after_close steps aside again.
    for (const json& step : closing_) Step(step);
  }

  // A modal window of the module that an action opened: the steps that follow are played inside
  // it, as the cashier works it, until one of them closes it.
  void WorkModal(kl::ui::UiAutomation& automation, kl::ui::WindowId window,
                 const kl::ui::WindowSnapshot& shown) {
    // A window that can no longer be read counts as closed, and so does one that already has a
    // modal result but is still there.
    const auto closed = [&] {
      const auto now = automation.Snapshot(window);
      return !now || now->modal_result != kl::ui::mrNone;
    };
    while (!closed() && next_ < steps_.size()) PlayNext();
    // Asked again because the loop also ends when the steps run out with the window still up.
    if (closed()) {
      out_ << "Modal window " << shown.name << " closed\n";
      return;
    }
    // No step is left to close the window, so this counts as unmet and Escape is sent in place of
    // the missing step.
    Check(false, "the modal window " + shown.name + " was still open when the scenario ended");
    automation.PressKey(window, kl::ui::Key::Escape);
  }

  // Can run nested: an action that opens a modal window plays the following steps through
  // WorkModal before its own call returns. Expectations leave before the action count. Service
  // steps are counted as actions but skip the handling of refusals and dialogs below.
  void Step(const json& step) {
    const std::string action = step.at("action").get<std::string>();
    if (action.rfind("expect_", 0) == 0) return Expect(action, step);
    ++result.actions;
    if (IsServiceStep(action)) return ServiceStep(action, step);
    // Stays false when a HostError is thrown, so an error from the host is a refusal and the run
    // goes on. Other exceptions, such as a missing JSON member, are not caught here.
    bool done = false;
    std::string why;
    try {
      if (WindowSteps::IsAction(action)) {
        out_ << "Window step: " << step.dump() << "\n";
        done = windows_.Act(action, step, &why);
      } else {
        done = Act(action, step);
      }
    } catch (const HostError& e) {
      out_ << "  ! " << e.what() << "\n";
    }
    if (!why.empty()) out_ << "  ! " << why << "\n";
    if (!done) ++result.refused;
    // The member works both ways: true asks for a refusal, false asks that the action goes
    // through. Without it, a refused session action only adds to the refused count and is not an
    // unmet expectation.
    if (step.contains("expect_refused")) {
      Check(step.at("expect_refused").get<bool>() == !done,
            action + (done ? " went through" : " was refused"));
    } else if (!done && WindowSteps::IsAction(action)) {
      // A window step that cannot be worked is a scenario out of step with the windows.
      Check(false, action + ": " + why);
    }
    EndDialogs(action);
  }

  // Dialog failures of a stretch of the run: unexpected dialogs, expected ones that never came.
  void EndDialogs(const std::string& during) {
    for (const std::string& failure : session_.Dialogs().EndStep(during)) Check(false, failure);
  }

  void Finish() {
    // Runs after the screens are closed, so dialogs raised by the closing are settled under a name
    // of their own before the unused ones are reported.
    EndDialogs("closing the screens");
    for (const std::string& failure : session_.Dialogs().Unused()) Check(false, failure);
  }

  ScenarioResult result;

 private:
  // Scenarios with a single receipt need not name it; steps without the member all mean the same
  // one.
  std::string Receipt(const json& step) const { return step.value("receipt", "receipt"); }

  bool Act(const std::string& action, const json& s) {
    if (action == "open_receipt") {
      return session_.OpenReceipt(Receipt(s), s.value("store", "001"), s.value("invoice_type", 0));
    }
    if (action == "reopen_held") return session_.ReopenHeld(Receipt(s), s.at("from"));
    if (action == "copy") return session_.CopyReceipt(Receipt(s), s.at("from"));
    if (action == "reverse") return session_.Reverse(Receipt(s), s.at("from"));
    if (action == "assign_customer")
      return session_.AssignCustomer(Receipt(s), s.at("customer_id"));
    if (action == "change_invoice_type") {
      return session_.ChangeInvoiceType(Receipt(s), s.at("invoice_type"));
    }
    if (action == "scan") {
      // No quantity is passed on as an empty Value, which is distinct from a quantity of 0.
      return session_.Scan(Receipt(s), s.at("upc"),
                           s.contains("qty") ? JsonValue(s["qty"]) : Value());
    }
    if (action == "change_line") {
      // Each attribute is a call of its own, and "&& ok" stands after the call so that a refusal
      // does not stop the rest. With qty refused and price accepted, both are sent and the step is
      // refused.
      bool ok = true;
      const size_t line = s.at("line");
      for (const auto& [key, attribute] : kLineAttributes) {
        if (s.contains(key))
          ok = session_.ChangeLine(Receipt(s), line, attribute, JsonValue(s[key])) && ok;
      }
      return ok;
    }
    if (action == "edit_line") {
      // Unlike change_line, all the changes go to the session in one call.
      std::vector<std::pair<std::string, Value>> changes;
      // A fixed order, as JSON objects keep none: a reason set with a discount outlives it.
      for (const auto& [key, attribute] : kLineAttributes) {
        if (s.contains(key)) changes.emplace_back(attribute, JsonValue(s[key]));
      }
      if (changes.empty()) throw HostError(kErrBadArgument, "edit_line changes nothing");
      return session_.ChangeLine(Receipt(s), s.at("line"), changes);
    }
    if (action == "host_refuses") {
      // Only arms the refusal, so the step itself goes through; the effect shows on a later edit.
      // When both members are given, method wins over attribute.
      const bool method = s.contains("method");
      session_.RefuseNext(method ? EditOp::kExecuteMethod : EditOp::kSetAttribute,
                          s.at(method ? "method" : "attribute"), s.value("times", 1));
      return true;
    }
    if (action == "remove_customer") return session_.RemoveCustomer(Receipt(s));
    if (action == "delete_line") return session_.DeleteLine(Receipt(s), s.at("line"));
    if (action == "choose_process")
      return session_.ChooseAndProcess(Receipt(s), Chosen(s.at("items")));
    if (action == "receipt_side_button") return session_.PressReceiptSideButton(Receipt(s));
    if (action == "hold") return session_.Hold(Receipt(s));
    if (action == "save") return session_.Save(Receipt(s));
    if (action == "cancel") return session_.Cancel(Receipt(s));
    if (action == "open_customer") {
      return session_.OpenCustomerScreen(s.value("screen", "customer"), s.at("customer_id"));
    }
    if (action == "customer_side_button") {
      return session_.PressCustomerSideButton(s.value("screen", "customer"));
    }
    if (action == "close_customer") {
      session_.CloseCustomerScreen(s.value("screen", "customer"));
      return true;
    }
    if (action == "configure") return session_.Configure();
    if (action == "restart_module") return session_.RestartModule();
    if (action == "crash") {
      // The host dies at once, as when the till loses power: nothing is closed or flushed.
      out_ << "Crashing the host" << std::endl;
      // SIGKILL cannot be handled, so nothing after it runs. The std::endl above has flushed the
      // message, which would otherwise be lost in the stream's buffer.
      std::raise(SIGKILL);
    }
    if (action == "print_receipt") {
      session_.PrintReceipt(Receipt(s));
      return true;
    }
    // Step catches this, prints it and counts the action as refused.
    throw HostError(kErrUnknownMethod, "Unknown scenario action \"" + action + "\"");
  }

  // Scenario key and host attribute. The rows' order is the order in which change_line and
  // edit_line apply them, so the reason must stay after the discounts.
  static constexpr std::pair<const char*, const char*> kLineAttributes[] = {
      {"qty", "Qty"},
      {"price", "Price"},
      {"disc_amt", "Disc Amt"},
      {"disc_perc", "Disc Perc"},
      {"discount_reason", "Discount Reason Id"}};

  static bool IsServiceStep(const std::string& action) {
    return action == "fault" || action == "clock" || action == "reset_service";
  }

  // The run's loyalty-sim; a scenario that works the service needs one.
  const ServiceControl& Service() {
    // Made on first use, so a scenario that leaves the service alone runs without a URL. The
    // callers catch the exception and report it as an unmet check.
    if (!service_) {
      if (session_.ServiceUrl().empty()) {
        throw std::runtime_error(
            "no loyalty service: give the scenario a \"service\" or run "
            "host-sim with --service URL");
      }
      service_.emplace(session_.ServiceUrl());
    }
    return *service_;
  }

  // Faults and the clock go to loyalty-sim with the step's members as they are.
  void ServiceStep(const std::string& action, const json& s) {
    // The copy loses the two members meant for the runner; the rest is the body that is posted.
    json body = s;
    body.erase("action");
    body.erase("expect_refused");
    out_ << "Service: " << action << " " << body.dump() << "\n";
    try {
      // A fault step with "clear": true drops its other members and posts an empty object to the
      // clearing path.
      if (action == "reset_service") {
        Service().Post("/reset", json::object());
      } else if (action == "fault" && body.value("clear", false)) {
        Service().Post("/faults/clear", json::object());
      } else {
        Service().Post(action == "fault" ? "/faults" : "/clock", body);
      }
    } catch (const std::exception& e) {
      // Only a failure is recorded; a service step that works adds no expectation to the count.
      Check(false, action + ": " + e.what());
    }
  }

  // Requests the service received per resource since it was last reset: what went out.
  void AddRequestChecks(const json& wanted, std::vector<ServiceCheck>& checks) {
    json counters;
    try {
      counters = Service().Get("/counters");
    } catch (const std::exception& e) {
      // Added to the list instead of reported at once, so that ExpectService can try again until
      // its deadline.
      checks.push_back({false, std::string("service counters: ") + e.what()});
      return;
    }
    for (const auto& [resource, n] : wanted.items()) {
      // A resource without a counter reads as 0, so a scenario can expect 0 to say that nothing
      // was sent.
      const long got = counters["requests"].value(resource, 0L);
      checks.push_back({got == n.get<long>(), "requests " + resource + ": expected " + n.dump() +
                                                  ", the service received " + std::to_string(got)});
    }
  }

  // Requests the service holds unanswered now (a stall fault): what is still in flight.
  void AddHeldCheck(long wanted, std::vector<ServiceCheck>& checks) {
    try {
      const long held = Service().Get("/counters").value("requests_held", 0L);
      checks.push_back({held == wanted, "requests held: expected " + std::to_string(wanted) +
                                            ", the service holds " + std::to_string(held)});
    } catch (const std::exception& e) {
      checks.push_back({false, std::string("service counters: ") + e.what()});
    }
  }

  // The module's outbox, read as the module keeps it; "within_ms" waits for its sender.
  void ExpectOutbox(const json& s) {
    const std::string folder = session_.OutboxFolder();
    if (folder.empty()) return Check(false, "expect_outbox needs the run's own service");
    // Without within_ms the deadline is already reached after the first read, so the outbox is
    // read just once.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(s.value("within_ms", 0));
    // Both default to 0, so a step that names neither asks for an outbox with nothing waiting and
    // nothing refused.
    const int waiting = s.value("waiting", 0), refused = s.value("refused", 0);
    kl::TOutboxContents contents;
    for (;;) {
      // Read as an observer: a module under Wine signs with the key in Wine's registry, and a
      // reader of its own would set the module's lines aside as damaged.
      contents = kl::ObserveOutboxJournal(folder);
      // Damaged lines are not part of the wait; they are checked below on the last contents read.
      const bool met = static_cast<int>(contents.Waiting.size()) == waiting &&
                       static_cast<int>(contents.Refused.size()) == refused;
      // Tested after the read, so there is at least one, and the last one is finished at or after
      // the deadline when the counts are never met.
      if (met || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The checks stand outside the loop, so repeated reads do not add to the expectation count.
    Check(static_cast<int>(contents.Waiting.size()) == waiting,
          "outbox: expected " + std::to_string(waiting) + " waiting, it has " +
              std::to_string(contents.Waiting.size()));
    Check(static_cast<int>(contents.Refused.size()) == refused,
          "outbox: expected " + std::to_string(refused) + " refused, it has " +
              std::to_string(contents.Refused.size()));
    if (s.contains("damaged")) {
      Check(contents.Damaged == s["damaged"].get<int>(), "outbox: expected " + s["damaged"].dump() +
                                                             " damaged line(s), it has " +
                                                             std::to_string(contents.Damaged));
    }
  }

  // With "within_ms" the state is read again until every count is met or the time is up: the
  // module's outbox sends in the background.
  void ExpectService(const json& s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(s.value("within_ms", 0));
    std::vector<ServiceCheck> checks;
    for (;;) {
      json dump;
      try {
        dump = Service().Get("/state");
      } catch (const std::exception& e) {
        // An unreadable state ends the wait at once, while unreadable counters only leave a check
        // unmet and are tried again.
        return Check(false, std::string("service state: ") + e.what());
      }
      // Replaces the list of the round before, so a check that failed early and is met later
      // leaves no trace.
      checks = CheckServiceState(dump, s);
      if (s.contains("requests")) AddRequestChecks(s["requests"], checks);
      if (s.contains("held")) AddHeldCheck(s["held"].get<long>(), checks);
      const bool all_met =
          std::all_of(checks.begin(), checks.end(), [](const ServiceCheck& c) { return c.met; });
      if (all_met || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Only the last round is counted and printed.
    for (const ServiceCheck& c : checks) Check(c.met, "service: " + c.what);
  }

  // Items of a choose-and-process sequence: the host's item data, or the item and quantity from
  // which the host makes it.
  static std::vector<ChosenItem> Chosen(const json& items) {
    std::vector<ChosenItem> out;
    for (const json& i : items) {
      ChosenItem c;
      c.doc_sid = i.value("doc_sid", "");
      if (i.contains("item_data")) {
        c.item_data = i["item_data"].get<std::string>();
      } else {
        char qty[32];
        // Six decimals whatever the number: item_sid "A1" with qty 2 and no position gives
        // ITEM_SID="A1" ITEM_POS="-999" QTY="2.000000".
        std::snprintf(qty, sizeof qty, "%.6f", i.value("qty", 1.0));
        c.item_data = "<ITEM ITEM_SID=\"" + i.at("item_sid").get<std::string>() + "\" ITEM_POS=\"" +
                      std::to_string(i.value("position", -999)) + "\" QTY=\"" + qty + "\"/>";
      }
      out.push_back(std::move(c));
    }
    return out;
  }

  // The one place that changes the two expectation counts. It does not throw, so an unmet
  // expectation does not end the run.
  void Check(bool ok, const std::string& what) {
    ++result.expectations;
    if (!ok) ++result.unmet;
    out_ << (ok ? "  ok: " : "  UNMET: ") << what << "\n";
  }

  void Expect(const std::string& action, const json& s) {
    if (action == "expect_log") {
      // Read once for all the lines, each of which may stand anywhere in the new text; their order
      // is not checked.
      const std::string text = log_.NewText();
      for (const json& line : s.at("lines")) {
        const std::string wanted = line.get<std::string>();
        Check(text.find(wanted) != std::string::npos, "log has \"" + wanted + "\"");
      }
    } else if (action == "expect_receipt") {
      ExpectReceipt(s);
    } else if (action == "expect_dialog") {
      const std::string text = s.at("text").get<std::string>();
      const std::string button = s.at("answer").get<std::string>();
      out_ << "Expecting a dialog with \"" << text << "\", answered \"" << button << "\"\n";
      // Only registers the answer, so this step must come before the action that raises the
      // dialog. It counts no expectation itself; a dialog that does not come is reported by
      // EndDialogs.
      session_.Dialogs().Expect(text, button);
    } else if (action == "expect_window") {
      for (const ServiceCheck& c : windows_.Expect(s)) Check(c.met, c.what);
    } else if (action == "expect_service") {
      ExpectService(s);
    } else if (action == "expect_outbox") {
      ExpectOutbox(s);
    } else {
      // Step calls Expect before its try block, so it does not turn this error into a refusal as
      // it does for an unknown action.
      throw HostError(kErrUnknownMethod, "Unknown expectation \"" + action + "\"");
    }
  }

  void ExpectReceipt(const json& s) {
    std::vector<Record> lines;
    try {
      lines = session_.ReceiptLines(Receipt(s));
    } catch (const HostError& e) {
      // A receipt that cannot be read is one unmet check, and its lines and subtotal are not
      // looked at.
      return Check(false, e.what());
    }
    const std::string name = "receipt " + Receipt(s);
    if (s.contains("lines")) {
      const json& wanted = s["lines"];
      Check(wanted.size() == lines.size(), name + " has " + std::to_string(wanted.size()) +
                                               " line(s) (it has " + std::to_string(lines.size()) +
                                               ")");
      // Stops at the shorter list: with 3 lines wanted and 2 present, the count is unmet and the
      // first 2 are still compared.
      for (size_t i = 0; i < wanted.size() && i < lines.size(); ++i)
        ExpectLine(name, i, wanted[i], lines[i]);
    }
    if (s.contains("subtotal")) {
      // The sum of quantity times price, with discount attributes left out: 2 at 1.50 and 1 at
      // 0.99 make 3.99. The margin of 0.005 absorbs rounding of doubles but not a difference of a
      // whole cent, so 3.98 is unmet.
      double subtotal = 0;
      for (const Record& l : lines)
        subtotal += ToDouble(l.values.at("Qty")) * ToDouble(l.values.at("Price"));
      Check(std::fabs(subtotal - s["subtotal"].get<double>()) < 0.005,
            name + " subtotal " + std::to_string(s["subtotal"].get<double>()));
    }
  }

  void ExpectLine(const std::string& name, size_t i, const json& want, const Record& line) {
    // An attribute the line does not have gives an empty Value, where values.at would throw and
    // stop the comparison.
    const auto get = [&](const char* attr) {
      const auto it = line.values.find(attr);
      return it == line.values.end() ? Value() : it->second;
    };
    // Messages count lines from 1, while i starts at 0.
    const std::string where = name + " line " + std::to_string(i + 1) + " ";
    if (want.contains("upc"))
      Check(ToText(get("UPC")) == want["upc"].get<std::string>(),
            where + "UPC " + want["upc"].get<std::string>());
    for (const auto& [key, attr] :
         {std::pair{"qty", "Qty"}, {"price", "Price"}, {"disc_amt", "Disc Amt"}}) {
      if (want.contains(key)) {
        Check(std::fabs(ToDouble(get(attr)) - want[key].get<double>()) < 0.005,
              where + attr + " " + ToText(JsonValue(want[key])));
      }
    }
    if (want.contains("reason")) {
      // Both sides are compared as text, so the type in which the reason is stored is not
      // compared.
      Check(ToText(get("Discount Reason Id")) == ToText(JsonValue(want["reason"])),
            where + "discount reason " + ToText(JsonValue(want["reason"])));
    }
  }

  void PlayNext() {
    // The counter moves on before the step is played. The step may open a modal window whose
    // worker calls PlayNext again, and with the old counter it would play the same action inside
    // its own window.
    const json& step = steps_[next_++];
    if (step.value("after_close", false)) {
      // Put aside wherever it stands in the scenario, even between steps played inside a modal
      // window.
      closing_.push_back(step);
      return;
    }
    Step(step);
  }

  Session& session_;
  std::ostream& out_;
  const LogWatch& log_;
  WindowSteps windows_;
  std::optional<ServiceControl> service_;
  const json& steps_;
  // Index of the next step to take, shared by PlayAll and WorkModal; it only moves forward.
  size_t next_ = 0;
  std::vector<json> closing_;
};

// Compares whole rows as text, so a changed row shows twice: before {A, B} and after {B, C} prints
// "+ C" and "- A". A second copy of a row that was there before is not reported.
void PrintHostChanges(const std::vector<std::string>& before, const std::vector<std::string>& after,
                      std::ostream& out) {
  const std::set<std::string> was(before.begin(), before.end());
  const std::set<std::string> now(after.begin(), after.end());
  out << "Host-side changes:\n";
  bool any = false;
  for (const auto& row : after) {
    // The comma keeps both expressions under the if, which has no braces.
    if (was.count(row) == 0) out << "  + " << row << "\n", any = true;
  }
  for (const auto& row : before) {
    if (now.count(row) == 0) out << "  - " << row << "\n", any = true;
  }
  if (!any) out << "  (none)\n";
}

}  // namespace

// The options come by value, so the scenario's settings change only this run's copy. Malformed
// JSON throws here, before a session is opened.
ScenarioResult RunScenarioText(const std::string& text, SessionOptions options, std::ostream& out) {
  const json scenario = json::parse(text);
  if (scenario.contains("dialog_answers")) {
    // Replaces the answers given by the caller, while the stores further down are added to those
    // already there.
    options.dialog_answers = scenario["dialog_answers"].get<std::vector<std::string>>();
  }
  if (scenario.contains("db_user")) options.account.user = scenario["db_user"];
  if (scenario.contains("db_password")) options.account.password = scenario["db_password"];
  // The command line's service wins, so that a run can point a scenario at its own service.
  if (scenario.contains("service") && options.service_url.empty()) {
    // Either a plain URL or an object with "url" and an optional "client_id". The client id is
    // taken only together with the scenario's URL, not when the caller has given a service.
    const json& service = scenario["service"];
    options.service_url =
        service.is_string() ? service.get<std::string>() : service.at("url").get<std::string>();
    if (service.is_object() && service.contains("client_id"))
      options.service_client_id = service["client_id"];
  }
  if (scenario.contains("stores")) options.store_settings.push_back(scenario["stores"].dump());
  if (scenario.contains("module_settings")) {
    // Keys the scenario names overwrite the caller's; the others stay.
    options.module_settings.update(scenario["module_settings"]);
  }
  if (scenario.value("plain_values", false)) options.typing = ValueTyping::kPlain;
  out << "Scenario: " << scenario.value("name", "(unnamed)") << "\n";
  if (options.typing == ValueTyping::kPlain) {
    out << "Values: plain (money as doubles, large numbers and dates as texts)\n";
  }

  // The log position and the host's rows are taken after the session is made and before the first
  // step, so what its construction did is not counted as the scenario's doing. The Runner is
  // declared last and so destroyed first, while the session it must detach from still exists.
  Session session(options, out);
  LogWatch log(session.LogFilePath());
  const std::vector<std::string> before = session.HostSideRows();
  Runner runner(session, out, log, scenario.at("steps"));
  runner.PlayAll();
  session.CloseAll();
  runner.Finish();
  // Comes after the screens are closed, so these steps can check what the closing itself left in
  // the log or the service.
  runner.PlayClosing();
  PrintHostChanges(before, session.HostSideRows(), out);
  out << "Module log: " << log.Path() << "\n";
  // Copied only now, as Finish and PlayClosing still add to the counts.
  ScenarioResult result = runner.result;
  out << "Scenario done: " << result.actions << " action(s), " << result.refused << " refused, "
      << result.expectations - result.unmet << "/" << result.expectations
      << " expectation(s) met\n";
  return result;
}

ScenarioResult RunScenarioFile(const std::string& path, SessionOptions options, std::ostream& out) {
  return RunScenarioText(ReadTextFile(path), std::move(options), out);
}

}  // namespace hostsim
