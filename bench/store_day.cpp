// A store day: a seeded run of receipts (sales, returns, holds and recalls, cancels, customer
// changes, reward claims, large quantities) through one host-sim session against loyalty-sim.
// The generator keeps its own account of what the service must hold afterwards, answers every
// dialog it knows it triggers, samples the process's memory every 100 receipts and compares the
// service's state with its account at the end. Exit code 0 when everything matched.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_sim.h"
#include "module_heap.h"
#include "service_control.h"
#include "service_expectations.h"
#include "session.h"

namespace {

using nlohmann::json;

// ---- The store's catalogue as the day uses it ---------------------------------------------------

struct Item {
  const char* upc;
  int64_t price_cents;
  bool punches;          // buys into FB1 (one punch per unit)
  bool fb1_reward;       // what an FB1 reward makes free
  int64_t rebate_cents;  // OF-REB per unit, taken off the price while a customer takes part
};

const Item kDogFood5{"012345678905", 1299, true, true, 0};
const Item kDogFood15{"012345678912", 2999, true, false, 0};
const Item kTowels{"4006381333931", 699, false, false, 150};
const Item kBag{"2000000000015", 50, false, false, 0};

constexpr int kCardSize = 10;  // FB1: ten purchases complete a card, which gives one reward

const char kRewardPrompt[] =
    "An Kelto Loyalty Reward is available to be used for the item(s) just placed on the receipt.";
const char kReturnNotice[] =
    "limited functionality once a receipt has been switched to a \"Return\" receipt";
const char kLargeQuantity[] = "which is unusually high.";
const char kClaimsGivenBack[] = "Any pending rewards claimed on this receipt will be canceled.";
const char kRewardLineKept[] = "The quantity and price for a claimed reward may not be modified.";

// ---- What the service must hold --------------------------------------------------------------

struct Account {
  int64_t customer_id = 0;
  bool takes_part = false;  // opted in: the module posts for this customer
  int64_t punches = 0;      // FB1 punches on all cards
  int64_t redeemed = 0;     // FB1 rewards redeemed
  int64_t towel_units = 0;  // OF-REB units
  int64_t rebates = 0;      // OF-REB redemptions (one per receipt with towels)
  int64_t dollar_tx = 0;    // PE-DOLLAR transactions
  int64_t balance = 0;

  json Expectation() const {
    // The oldest open card takes the next punch, so every card but the last holds ten.
    std::vector<int64_t> cards;
    int64_t left = punches;
    for (; left > 0; left -= std::min<int64_t>(left, kCardSize)) {
      cards.push_back(std::min<int64_t>(left, kCardSize));
    }
    return {{"customer", customer_id},
            {"punches", {{"FB1", cards}}},
            {"rewards", {{"FB1", punches / kCardSize - redeemed}}},
            {"redemptions", {{"FB1", redeemed}, {"OF-REB", rebates}}},
            {"offer_units", {{"OF-REB", towel_units}}},
            {"points_transactions", {{"PE-DOLLAR", dollar_tx}}},
            {"points_balance", balance}};
  }
};

// A line as the receipt holds it once the module is done with it.
struct Line {
  const Item* item;
  int64_t qty;
  bool free = false;         // an FB1 reward claimed on it
  bool punched = false;      // its units count as FB1 purchases
  bool rebated = false;      // OF-REB took its rebate off
  bool offer_again = false;  // a claim given back when the receipt was held
  int64_t Cents() const {
    if (free) return 0;
    return qty * (item->price_cents - (rebated ? item->rebate_cents : 0));
  }
};

struct HeldReceipt {
  std::string name;
  int64_t customer = 0;
  std::vector<Line> lines;
};

enum class Kind {
  kSale,
  kClaim,
  kWalkIn,
  kReturn,
  kHold,
  kRecall,
  kCancel,
  kCustomerChange,
  kLargeQuantity,
  kDeclined,
  kInvoiceTypeChanged,
  kCount
};
const char* const kKindNames[] = {"sale",
                                  "sale with a reward offered",
                                  "walk-in sale",
                                  "return",
                                  "held",
                                  "recalled and saved",
                                  "cancelled",
                                  "customer changed",
                                  "large quantity",
                                  "customer who declined loyalty",
                                  "turned to a return and back"};

struct MemorySample {
  int receipt;
  long rss_kb;
  size_t heap_bytes;              // the whole process's
  bench::ModuleHeap module_heap;  // what the module's code asked for and still holds
};

MemorySample SampleMemory(int receipt) {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  const struct mallinfo2 heap = mallinfo2();
  return {receipt, resident * (sysconf(_SC_PAGESIZE) / 1024), heap.uordblks,
          bench::ModuleHeapInUse()};
}

// ---- The day -----------------------------------------------------------------------------------

class StoreDay {
 public:
  StoreDay(hostsim::Session& session, std::stringstream& transcript, uint64_t seed)
      : session_(session), transcript_(transcript), random_(seed) {
    // The fixture's customers: Alice and Bob take part (Bob with 7 punches on a card), Carol
    // has no loyalty answer on file and Erin declined, so nothing is posted for them.
    accounts_[1001] = {1001, true, 0, 0, 0, 0, 0, 250};
    accounts_[1002] = {1002, true, 7, 0, 0, 0, 0, 40};
    accounts_[1003] = {1003, false};
    accounts_[1005] = {1005, false};
  }

  // Plays one receipt; false when anything went other than the account says.
  bool Play(int number) {
    name_ = "r" + std::to_string(number);
    Kind kind = PickKind();
    bool ok = false;
    switch (kind) {
      case Kind::kSale:
        ok = Sale(Pick({1001, 1002, 1003}), false);
        break;
      case Kind::kClaim:
        ok = Sale(claimant_, true);
        break;
      case Kind::kWalkIn:
        ok = WalkIn();
        break;
      case Kind::kReturn:
        ok = Return();
        break;
      case Kind::kHold:
        ok = HoldOne();
        break;
      case Kind::kRecall:
        ok = Recall();
        break;
      case Kind::kCancel:
        ok = CancelOne();
        break;
      case Kind::kCustomerChange:
        ok = CustomerChange();
        break;
      case Kind::kLargeQuantity:
        ok = LargeQuantity();
        break;
      case Kind::kInvoiceTypeChanged:
        ok = ReturnAndBack();
        break;
      case Kind::kDeclined:
        ok = Sale(1005, false);
        break;
      case Kind::kCount:
        break;
    }
    ++kinds_[static_cast<int>(kind)];
    return ok;
  }

  // The service's state against the account; prints every difference.
  int Compare(const json& dump, std::ostream& out) const {
    int unmet = 0;
    for (const auto& [id, account] : accounts_) {
      json e = account.Expectation();
      if (!account.takes_part) {
        // Nothing may have been posted for a customer the module must leave alone.
        e = {{"customer", id},
             {"punches", {{"FB1", 0}}},
             {"offer_units", {{"OF-REB", 0}}},
             {"points_transactions", {{"PE-DOLLAR", 0}}}};
      }
      for (const hostsim::ServiceCheck& c : hostsim::CheckServiceState(dump, e)) {
        if (!c.met) ++unmet;
        out << (c.met ? "  ok   " : "  FAIL ") << c.what << "\n";
      }
    }
    return unmet;
  }

  const int* Kinds() const { return kinds_; }
  const std::map<std::string, int>& DialogsAnswered() const { return dialogs_; }
  size_t StillHeld() const { return held_.size(); }
  int RecallsDropped() const { return cancelled_recalls_; }

 private:
  int64_t Pick(std::initializer_list<int64_t> from) {
    std::uniform_int_distribution<size_t> d(0, from.size() - 1);
    return *(from.begin() + d(random_));
  }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Chance(int percent) { return Between(1, 100) <= percent; }

  Kind PickKind() {
    // A customer with a reward waiting claims it on the next visit.
    claimant_ = 0;
    for (const auto& [id, a] : accounts_) {
      if (a.takes_part && Available(a) > 0 && Chance(60)) claimant_ = id;
    }
    if (claimant_ != 0) return Kind::kClaim;
    static const std::vector<std::pair<Kind, int>> weights = {
        {Kind::kSale, 40},          {Kind::kWalkIn, 10},
        {Kind::kReturn, 8},         {Kind::kHold, 7},
        {Kind::kRecall, 7},         {Kind::kCancel, 8},
        {Kind::kCustomerChange, 7}, {Kind::kLargeQuantity, 3},
        {Kind::kDeclined, 5},       {Kind::kInvoiceTypeChanged, 4}};
    int total = 0;
    for (const auto& w : weights) total += w.second;
    int roll = Between(1, total);
    for (const auto& [kind, weight] : weights) {
      if ((roll -= weight) <= 0) {
        if (kind == Kind::kRecall && held_.empty()) return Kind::kSale;
        return kind;
      }
    }
    return Kind::kSale;
  }

  // A reward the cashier turned down is not offered again on this receipt.
  int64_t Offerable() const { return Available(accounts_.at(customer_)) - live_rejected_; }

  int64_t Available(const Account& a) const {
    return (a.punches + live_punches_[a.customer_id]) / kCardSize - a.redeemed - live_claims_;
  }

  // ---- Cashier actions, each checked ----

  bool Step(bool done, const std::string& what) {
    // The host's message loop runs between the cashier's actions and delivers what the
    // module's windows posted to themselves meanwhile.
    if (session_.Automation() != nullptr) session_.Automation()->ProcessPosted();
    for (const std::string& f : session_.Dialogs().EndStep(what)) Fail(f);
    if (!done) Fail(what + " was refused");
    return done;
  }
  void Expect(const char* key, const char* text, const char* answer) {
    session_.Dialogs().Expect(text, answer);
    ++dialogs_[key];
  }
  void Fail(const std::string& why) { failures_.push_back(why); }

  bool Open(int64_t invoice_type) {
    live_punches_.clear();
    live_claims_ = live_rejected_ = 0;
    lines_.clear();
    customer_ = 0;
    failures_.clear();
    if (invoice_type == 2) Expect("return notice", kReturnNotice, "OK");
    return Step(session_.OpenReceipt(name_, "001", invoice_type), "open " + name_);
  }

  bool Assign(int64_t customer) {
    // Punches made so far move to the new customer; the rebates stay on their lines.
    if (customer_ != 0) {
      live_punches_[customer] += live_punches_[customer_];
      live_punches_[customer_] = 0;
    }
    customer_ = customer;
    return Step(session_.AssignCustomer(name_, customer),
                "assign customer " + std::to_string(customer));
  }

  bool TakesPart() const { return customer_ != 0 && accounts_.at(customer_).takes_part; }

  bool ScanLine(const Item& item, int64_t qty, bool sale = true) {
    Line line{&item, qty};
    const bool posting = sale && TakesPart();
    if (posting && item.fb1_reward && Offerable() > 0 && qty == 1) {
      // Now and then the customer keeps the reward for another day: the line is a purchase.
      line.free = Chance(85);
      Expect(line.free ? "reward prompt, claimed" : "reward prompt, turned down", kRewardPrompt,
             line.free ? "Yes" : "No");
      line.punched = !line.free;
      ++(line.free ? live_claims_ : live_rejected_);
    } else if (posting && item.punches && qty > 100) {
      const bool approve = Chance(50);
      Expect("large quantity", kLargeQuantity, approve ? "Yes" : "No");
      line.punched = approve;
    } else {
      line.punched = item.punches;
    }
    line.punched = line.punched && posting && !line.free;
    line.rebated = posting && item.rebate_cents > 0;
    if (line.punched) live_punches_[customer_] += qty;
    lines_.push_back(line);
    return Step(session_.Scan(name_, item.upc, hostsim::Value(qty)),
                std::string("scan ") + item.upc + " x" + std::to_string(qty));
  }

  // A line's quantity changed by the cashier right after it was scanned. A reward line (a
  // claimed free good, a rebate) keeps its quantity: the module says so and reverts the edit.
  bool EditLastQty(int64_t qty) {
    Line& line = lines_.back();
    if (line.free || line.rebated) {
      Expect("reward line kept", kRewardLineKept, "OK");
    } else if (line.item->fb1_reward && qty > line.qty && Offerable() > 0) {
      // The added unit is offered the reward; this cashier keeps it for another day.
      Expect("reward prompt, turned down", kRewardPrompt, "No");
      ++live_rejected_;
      live_punches_[customer_] += qty - line.qty;
      line.qty = qty;
    } else {
      if (line.punched) live_punches_[customer_] += qty - line.qty;
      line.qty = qty;
    }
    const size_t index = session_.ReceiptLines(name_).size();
    return Step(session_.ChangeLine(name_, index, "Qty", hostsim::Value(qty)),
                "change line " + std::to_string(index) + " to qty " + std::to_string(qty));
  }

  bool DeleteLast() {
    const Line line = lines_.back();
    if (line.punched) live_punches_[customer_] -= line.qty;
    lines_.pop_back();
    const size_t index = session_.ReceiptLines(name_).size();
    return Step(session_.DeleteLine(name_, index), "delete line " + std::to_string(index));
  }

  // Some ordinary lines: dog food (punches), towels (rebate), a bag.
  bool Basket(bool sale) {
    bool ok = true;
    const int n = Between(1, 4);
    for (int i = 0; i < n && ok; ++i) {
      switch (Between(0, 3)) {
        case 0:
        case 1:
          ok = ScanLine(kDogFood15, Between(1, 3), sale);
          break;
        case 2:
          ok = ScanLine(kTowels, Between(1, 2), sale);
          break;
        default:
          ok = ScanLine(kBag, 1, sale);
          break;
      }
    }
    return ok;
  }

  // What a saved receipt leaves with its customer. A return, and a sale that was turned into a
  // return on the way, leave only the points of their total: punches and claims stay suspended.
  enum class Posting { kSale, kReturn, kSuspendedSale };
  void Book(int64_t customer, const std::vector<Line>& lines, Posting posting) {
    if (customer == 0 || !accounts_.at(customer).takes_part) return;
    Account& a = accounts_.at(customer);
    const bool everything = posting == Posting::kSale;
    int64_t cents = 0;
    bool towels = false;
    for (const Line& l : lines) {
      cents += l.Cents();
      if (!everything) continue;
      if (l.punched) a.punches += l.qty;
      if (l.free) ++a.redeemed;
      if (l.rebated) {
        a.towel_units += l.qty;
        towels = true;
      }
    }
    a.rebates += towels;
    ++a.dollar_tx;
    a.balance += (posting == Posting::kReturn ? -cents : cents) / 100;  // toward zero
  }

  bool Finish(bool ok) {
    live_punches_.clear();  // whatever the receipt posted is booked or taken back by now
    live_claims_ = live_rejected_ = 0;
    if (!ok || !failures_.empty()) {
      std::cerr << "receipt " << name_ << " went wrong:\n";
      for (const std::string& f : failures_) std::cerr << "  " << f << "\n";
      std::cerr << "---- what the host saw ----\n" << transcript_.str() << "----\n";
      return false;
    }
    return true;
  }

  bool SaveAndBook(Posting posting = Posting::kSale) {
    const bool ok = Step(session_.Save(name_), "save " + name_);
    if (ok) Book(customer_, lines_, posting);
    return Finish(ok);
  }

  // ---- Receipt kinds ----

  bool Sale(int64_t customer, bool claim) {
    bool ok = Open(0) && Assign(customer) && Basket(true);
    if (ok && claim) ok = ScanLine(kDogFood5, 1);
    if (ok && Chance(15)) ok = EditLastQty(lines_.back().qty + 1);
    if (ok && Chance(10)) ok = ScanLine(kDogFood15, 1) && DeleteLast();
    return ok ? SaveAndBook() : Finish(false);
  }

  bool WalkIn() { return Open(0) && Basket(true) ? SaveAndBook() : Finish(false); }

  bool Return() {
    bool ok = Open(2) && Assign(Pick({1001, 1002}));
    // Punches and claims are suspended on a return; only its dollars come back off the points.
    for (int i = 0, n = Between(1, 2); ok && i < n; ++i) {
      ok = Chance(70) ? ScanLine(kDogFood15, 1, false) : ScanLine(kBag, 1, false);
    }
    return ok ? SaveAndBook(Posting::kReturn) : Finish(false);
  }

  bool HoldOne() {
    const int64_t customer = Pick({1001, 1002, 1003});
    bool ok = Open(0) && Assign(customer) && Basket(true);
    if (ok && accounts_.at(customer).takes_part && Available(accounts_.at(customer)) > 0) {
      ok = ScanLine(kDogFood5, 1);
    }
    // Holding gives a claimed reward back; the recall offers it again.
    for (Line& line : lines_) {
      if (!line.free) continue;
      Expect("claims given back on hold", kClaimsGivenBack, "OK");
      line.free = false;
      line.offer_again = true;
    }
    ok = ok && Step(session_.Hold(name_), "hold " + name_);
    if (ok) held_.push_back({name_, customer_, lines_});
    return Finish(ok);
  }

  // The recalled receipt's lines are posted again in their order, and a reward item bought
  // (the reward turned down) or given back at the hold is offered a reward again when one is
  // there before its own unit counts.
  void PostAgain() {
    for (Line& line : lines_) {
      if (line.item->fb1_reward && (line.offer_again || line.punched)) {
        line.offer_again = false;
        line.free = false;
        if (Offerable() > 0) {
          line.free = Chance(85);
          Expect(line.free ? "reward prompt, claimed" : "reward prompt, turned down", kRewardPrompt,
                 line.free ? "Yes" : "No");
          ++(line.free ? live_claims_ : live_rejected_);
        }
        line.punched = !line.free;
      }
      if (line.punched) live_punches_[customer_] += line.qty;
    }
  }

  bool Recall() {
    const size_t which = Between(0, static_cast<int>(held_.size()) - 1);
    HeldReceipt held = held_[which];
    live_punches_.clear();
    live_claims_ = live_rejected_ = 0;
    failures_.clear();
    lines_ = held.lines;
    customer_ = held.customer;
    if (TakesPart()) PostAgain();
    bool ok = Step(session_.ReopenHeld(name_, held.name), "recall " + held.name);
    if (!ok) return Finish(false);
    if (Chance(20)) {
      // Recalled, then dropped: it stays held under its old name.
      ++cancelled_recalls_;
      return Finish(Step(session_.Cancel(name_), "cancel " + name_));
    }
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(which));
    return SaveAndBook();
  }

  bool CancelOne() {
    const int64_t customer = Pick({1001, 1002});
    bool ok = Open(0) && Assign(customer) && Basket(true);
    if (ok && Available(accounts_.at(customer)) > 0) ok = ScanLine(kDogFood5, 1);
    return Finish(ok && Step(session_.Cancel(name_), "cancel " + name_));
  }

  bool CustomerChange() {
    const int64_t first = Pick({1001, 1002});
    const int64_t second = first == 1001 ? 1002 : 1001;
    bool ok = Open(0) && Assign(first) && Basket(true) && Assign(second);
    return ok ? SaveAndBook() : Finish(false);
  }

  // The cashier turns the sale into a return by mistake and back: the notice once; what the
  // receipt had posted is taken back, its reward and rebate lines go back to full price, and it
  // is saved with its points only.
  bool ReturnAndBack() {
    bool ok = Open(0) && Assign(Pick({1001, 1002})) && Basket(true);
    if (ok) Expect("return notice", kReturnNotice, "OK");
    ok = ok && Step(session_.ChangeInvoiceType(name_, 2), "to return");
    for (Line& l : lines_) l.free = l.rebated = false;
    ok = ok && Step(session_.ChangeInvoiceType(name_, 0), "back to sale");
    return ok ? SaveAndBook(Posting::kSuspendedSale) : Finish(false);
  }

  bool LargeQuantity() {
    bool ok = Open(0) && Assign(Pick({1001, 1002})) && ScanLine(kDogFood15, Between(101, 130));
    return ok ? SaveAndBook() : Finish(false);
  }

  hostsim::Session& session_;
  std::stringstream& transcript_;
  std::mt19937_64 random_;
  std::map<int64_t, Account> accounts_;
  mutable std::map<int64_t, int64_t> live_punches_;  // posted by the open receipt
  int64_t live_claims_ = 0;
  int64_t live_rejected_ = 0;
  std::vector<Line> lines_;
  int64_t customer_ = 0;
  int64_t claimant_ = 0;
  std::string name_;
  std::vector<HeldReceipt> held_;
  int cancelled_recalls_ = 0;
  std::vector<std::string> failures_;
  int kinds_[static_cast<int>(Kind::kCount)] = {};
  std::map<std::string, int> dialogs_;
};

// ---- Running it --------------------------------------------------------------------------------

struct Options {
  int receipts = 1000;
  uint64_t seed = 1;
  int every = 100;
  bool heap_sites = false;
  bool debug_log = true;
  std::string module = KL_MODULE_PATH;
  std::string transcript;  // a file for what the host saw, receipt by receipt
};

int Usage(const char* why) {
  if (why != nullptr) std::cerr << why << "\n";
  std::cerr
      << "usage: kl_store_day [--receipts N] [--seed S] [--every N] [--module PATH] "
         "[--heap-sites]\n"
         "  N receipts (1000) from the seeded generator, memory sampled every N (100);\n"
         "  --heap-sites: where the module's blocks still held, asked for after the first\n"
         "  sample, came from; --no-debug-log: the store's debug logging off; --transcript: what\n"
         "  the host saw, every receipt, to FILE\n";
  return 2;
}

const char kStore[] = R"({"001": {
  "StoreEnabled": true, "Username": "store001", "Password": "Demo001!",
  "FrequentBuyerEnabled": true, "OffersEnabled": true, "PointsEnabled": true,
  "RProRewardItemDiscountType": "Kelto Loyalty", "PointsItemSID": "17999",
  "RProItemUPCLength": 13, "RProItemUPCPrependZeros": true,
  "RProCustCityFieldName": "Address 2", "RProCustStateFieldName": "Address 2",
  "RProCustPhoneFieldName": "Phone 1", "Default": true}})";

long FileSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? static_cast<long>(f.tellg()) : 0;
}

// What the day wrote to the module's log, and whether a person can still read it: every entry
// starts with its time stamp (a multi-line entry goes on indented or with its closing brace),
// no control characters, and neither the store's password nor a service token in it.
struct LogReport {
  long bytes = 0, lines = 0, longest = 0;
  long faulty = 0;                  // lines
  std::vector<std::string> faults;  // the first few
};

bool Stamped(const std::string& line) {
  // [2026-12-15 00:20:57]
  if (line.size() < 22 || line[0] != '[' || line[20] != ']' || line[21] != ' ') return false;
  for (int i : {1, 2, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 18, 19}) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return true;
}

LogReport ReadLog(const std::string& path, long from, const std::string& password) {
  LogReport r;
  std::ifstream f(path, std::ios::binary);
  f.seekg(from);
  std::string line;
  while (std::getline(f, line)) {
    ++r.lines;
    r.bytes += static_cast<long>(line.size()) + 1;
    r.longest = std::max<long>(r.longest, static_cast<long>(line.size()));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string fault;
    if (!Stamped(line) && !(line.empty() || line[0] == ' ' || line[0] == '}')) {
      fault = "an entry without its time stamp";
    }
    for (unsigned char c : line) {
      if (c < 0x20 && c != '\t') fault = "a control character";
    }
    if (line.find(password) != std::string::npos) fault = "the store's password";
    if (line.find("SIMTOKEN") != std::string::npos) fault = "a service token";
    if (!fault.empty()) ++r.faulty;
    if (!fault.empty() && r.faults.size() < 5) {
      r.faults.push_back("line " + std::to_string(r.lines) + " has " + fault + ": " +
                         line.substr(0, 160));
    }
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") return Usage(nullptr), 0;
    if (a == "--heap-sites" || a == "--no-debug-log") {
      (a == "--heap-sites" ? o.heap_sites : o.debug_log) = a == "--heap-sites";
      continue;
    }
    if (i + 1 >= argc) return Usage(("missing value for " + a).c_str());
    const std::string v = argv[++i];
    if (a == "--receipts") {
      o.receipts = std::atoi(v.c_str());
    } else if (a == "--seed") {
      o.seed = std::strtoull(v.c_str(), nullptr, 10);
    } else if (a == "--every") {
      o.every = std::atoi(v.c_str());
    } else if (a == "--transcript") {
      o.transcript = v;
    } else if (a == "--module") {
      o.module = v;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (o.receipts <= 0 || o.every <= 0) return Usage("--receipts and --every must be positive");

  bench::Sim sim;
  hostsim::SessionOptions options;
  options.module_path = o.module;
  options.seed_path = HOSTSIM_SEED;
  options.service_url = sim.BaseURL();
  options.store_settings = {kStore, std::string(R"({"001": {"DebugLogging": )") +
                                        (o.debug_log ? "true" : "false") + "}}"};
  options.trace_plugin_calls = false;
  std::stringstream transcript;
  hostsim::Session session(options, transcript);
  transcript.str("");
  if (!bench::CountModuleHeap("KeltoLoyalty", o.heap_sites)) {
    std::cerr << "the module is not loaded: " << o.module << "\n";
    return 2;
  }
  const long log_start = FileSize(session.LogFilePath());
  std::ofstream keep;
  if (!o.transcript.empty()) keep.open(o.transcript);
  StoreDay day(session, transcript, o.seed);

  std::vector<MemorySample> memory;
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int n = 1; n <= o.receipts; ++n) {
    if (!day.Play(n)) ++failed;
    if (keep) keep << transcript.str();
    transcript.str("");
    if (n % o.every == 0 || n == o.receipts) {
      memory.push_back(SampleMemory(n));
      std::fprintf(stderr, "%d receipts, %.0f s\n", n,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("A store day: %d receipts, seed %llu, %.1f s (%.1f receipts/s)\n", o.receipts,
              static_cast<unsigned long long>(o.seed), seconds, o.receipts / seconds);
  for (int k = 0; k < static_cast<int>(Kind::kCount); ++k) {
    std::printf("  %-32s %6d\n", kKindNames[k], day.Kinds()[k]);
  }
  std::printf("  %-32s %6d\n", "(recalled, then cancelled)", day.RecallsDropped());
  std::printf("  %-32s %6zu\n", "(still held at closing)", day.StillHeld());
  std::printf("Dialogs answered:\n");
  for (const auto& [text, n] : day.DialogsAnswered()) std::printf("  %-32s %6d\n", text.c_str(), n);
  std::printf("Memory after receipt   resident KiB   heap KiB   module heap KiB (blocks)\n");
  for (const MemorySample& m : memory) {
    std::printf("  %6d %21ld %10zu %17.1f (%lld)\n", m.receipt, m.rss_kb, m.heap_bytes / 1024,
                static_cast<double>(m.module_heap.bytes) / 1024.0,
                static_cast<long long>(m.module_heap.blocks));
  }
  if (o.heap_sites && !memory.empty()) {
    std::printf("Module blocks asked for after receipt %d and still held:\n", memory[0].receipt);
    std::fflush(stdout);
    bench::PrintModuleHeapSites(memory[0].module_heap.serial, stdout);
  }
  const LogReport log = ReadLog(session.LogFilePath(), log_start, "Demo001!");
  std::printf(
      "Module log %s (debug logging %s): %ld bytes, %ld lines this run, %.1f KiB "
      "per receipt, longest line %ld bytes\n",
      session.LogFilePath().c_str(), o.debug_log ? "on" : "off", log.bytes, log.lines,
      static_cast<double>(log.bytes) / 1024.0 / o.receipts, log.longest);
  for (const std::string& f : log.faults) std::printf("  FAIL log %s\n", f.c_str());

  const json dump = hostsim::ServiceControl(sim.BaseURL()).Get("/state");
  std::printf("The service against the day's account:\n");
  std::ostringstream report;
  const int unmet = day.Compare(dump, report);
  std::fputs(report.str().c_str(), stdout);
  std::printf("%d receipts went wrong, %d differences with the service, %ld faulty log lines\n",
              failed, unmet, log.faulty);
  return failed == 0 && unmet == 0 && log.faulty == 0 ? 0 : 1;
}
