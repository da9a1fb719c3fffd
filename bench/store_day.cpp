// A store day: a seeded run of receipts (sales, returns, holds and recalls, cancels, customer
// changes, reward claims, large quantities) through one host-sim session against loyalty-sim.
// The generator keeps its own account of what the service must hold afterwards, answers every
// dialog it knows it triggers, samples the process's memory every 100 receipts and compares the
// service's state with its account at the end. Exit code 0 when everything matched.
//
// With a fault rate, loyalty-sim spoils that share of the module's requests in every way it can
// (lost connections and replies, server errors, unreadable replies, stalls past the module's
// request time-out, an expired token, an error after the service acted). Dialogs are then
// answered by their text, and every notice the module shows the cashier counts as a difference
// shown for that receipt: its customers' figures are taken from the service as the account's
// new baseline. After a receipt that showed nothing the service must equal the account, and no
// count may ever exceed what the receipts did.
//
// With an outage, the module talks to the service through a gate that refuses or swallows every
// connection for a range of receipts. Dialogs are answered by their text again, but nothing
// shown to the cashier excuses a difference: what the outbox keeps must reach the service once
// it answers, so at closing, with the outbox empty, the service must equal the account exactly.
// The cashier's wait for every action is timed, during the outage and online.
//
// With a crash rate, the host runs in a child process that is killed (SIGKILL) at random after
// the cashier's actions, in the middle of a save or right after it, and started again over the
// same host database, outbox and kept store data. What the account books for the receipt in
// flight is what the host had committed when it died: an unsaved receipt must leave nothing in
// the service, a saved one exactly its activity. Nothing excuses a difference: at closing, with
// the outbox empty, the service is reconciled with the account receipt by receipt.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_sim.h"
#include "crash_host.h"
#include "foundation/outbox.h"
#include "gate.h"
#include "module_heap.h"
#include "platform/ui/text_render.h"
#include "service_control.h"
#include "service_expectations.h"
#include "session.h"
#include "store_host.h"
#include "value.h"
#include "work_folder.h"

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

// A kill that falls during a save comes at most as long after the save was asked for as the
// day's saves have taken so far (their median; this long before the first), so that it falls
// in the save's own work, before and after the host's commit.
constexpr double kFirstSaveKillSpreadMs = 8;

const char kRewardPrompt[] =
    "An Kelto Loyalty Reward is available to be used for the item(s) just placed on the receipt.";
const char kReturnNotice[] =
    "limited functionality once a receipt has been switched to a \"Return\" receipt";
const char kLargeQuantity[] = "which is unusually high.";
const char kClaimsGivenBack[] = "Any pending rewards claimed on this receipt will be canceled.";
const char kRewardLineKept[] = "The quantity and price for a claimed reward may not be modified.";

// ---- What the service must hold --------------------------------------------------------------

// What one receipt leaves with one customer.
struct Delta {
  int64_t punches = 0;
  int64_t redeemed = 0;
  int64_t towel_units = 0;
  int64_t rebates = 0;
  int64_t dollar_tx = 0;
  int64_t points = 0;

  void AtLeast(const Delta& o) {
    punches = std::max(punches, o.punches);
    redeemed = std::max(redeemed, o.redeemed);
    towel_units = std::max(towel_units, o.towel_units);
    rebates = std::max(rebates, o.rebates);
    dollar_tx = std::max(dollar_tx, o.dollar_tx);
    points = std::max(points, o.points);
  }
};

struct Account {
  int64_t customer_id = 0;
  bool takes_part = false;     // opted in: the module posts for this customer
  std::vector<int64_t> cards;  // FB1 punches per card, oldest first
  int64_t rewards = 0;         // FB1 rewards not redeemed
  int64_t redeemed = 0;        // FB1 rewards redeemed
  int64_t towel_units = 0;     // OF-REB units
  int64_t rebates = 0;         // OF-REB redemptions (one per receipt with towels)
  int64_t dollar_tx = 0;       // PE-DOLLAR transactions
  int64_t balance = 0;

  static Account Fixture(int64_t id, bool takes_part, int64_t punches = 0, int64_t balance = 0) {
    Account a;
    a.customer_id = id;
    a.takes_part = takes_part;
    a.Punch(punches);
    a.balance = balance;
    return a;
  }

  // The oldest open card takes the next punch; a card that reaches ten gives a reward.
  void Punch(int64_t n) {
    while (n > 0) {
      auto open = std::find_if(cards.begin(), cards.end(), [](int64_t c) { return c < kCardSize; });
      if (open == cards.end()) open = cards.insert(cards.end(), 0);
      const int64_t take = std::min<int64_t>(n, kCardSize - *open);
      *open += take;
      n -= take;
      if (*open == kCardSize) ++rewards;
    }
  }
  int64_t OpenPunches() const {
    for (int64_t c : cards) {
      if (c < kCardSize) return c;
    }
    return 0;
  }
  int64_t Punches() const {
    int64_t n = 0;
    for (int64_t c : cards) n += c;
    return n;
  }

  void Apply(const Delta& d) {
    Punch(d.punches);
    redeemed += d.redeemed;
    rewards -= d.redeemed;
    towel_units += d.towel_units;
    rebates += d.rebates;
    dollar_tx += d.dollar_tx;
    balance += d.points;
  }

  json Expectation() const {
    return {{"customer", customer_id},
            {"punches", {{"FB1", cards}}},
            {"rewards", {{"FB1", rewards}}},
            {"redemptions", {{"FB1", redeemed}, {"OF-REB", rebates}}},
            {"offer_units", {{"OF-REB", towel_units}}},
            {"points_transactions", {{"PE-DOLLAR", dollar_tx}}},
            {"points_balance", balance}};
  }
};

const json& Records(const json& dump, const char* member) {
  static const json kNone = json::array();
  const auto it = dump.find(member);
  return it != dump.end() && it->is_array() ? *it : kNone;
}

// The customer's figures as the service holds them (loyalty-sim's state dump).
Account FromService(const json& dump, const Account& base) {
  Account a = Account::Fixture(base.customer_id, base.takes_part);
  std::string kelto;
  for (const json& c : Records(dump, "customers")) {
    if (c.value("customer_id", int64_t{-1}) != base.customer_id) continue;
    kelto = c.value("kelto_customer_id", "");
    a.balance = std::llround(c.value("points_balance", 0.0));
  }
  const auto mine = [&](const json& r) { return r.value("kelto_customer_id", "") == kelto; };
  std::map<std::string, int64_t> per_card;
  for (const json& p : Records(dump, "punches")) ++per_card[p.value("card_id", "")];
  for (const json& card : Records(dump, "cards")) {
    if (mine(card) && card.value("program_id", "") == "FB1") {
      a.cards.push_back(per_card[card.value("id", "")]);
    }
  }
  for (const json& r : Records(dump, "rewards")) {
    if (!mine(r)) continue;
    const bool redeemed = r.value("redeemed", false);
    if (r.value("program_id", "") == "FB1") ++(redeemed ? a.redeemed : a.rewards);
    if (r.value("program_id", "") == "OF-REB" && redeemed) ++a.rebates;
  }
  for (const json& u : Records(dump, "offer_units")) {
    a.towel_units += mine(u) && u.value("program_id", "") == "OF-REB";
  }
  for (const json& t : Records(dump, "points_transactions")) {
    a.dollar_tx += mine(t) && t.value("event_or_reward_id", "") == "PE-DOLLAR";
  }
  return a;
}

// Pairs two lists of amounts that carry no identity, each in the order it was made: for every
// amount of `booked`, the index of its partner in `held`, or -1. Amounts are paired in their
// common order first (the longest common subsequence, after the common start and end), so that
// a lost amount is not hidden behind a later one of the same value; what arrived out of order,
// as the outbox sends it later, is paired by value after that.
std::vector<int> PairInOrder(const std::vector<int64_t>& booked, const std::vector<int64_t>& held) {
  std::vector<int> partner(booked.size(), -1);
  std::vector<bool> taken(held.size(), false);
  const auto pair = [&](size_t b, size_t h) {
    partner[b] = static_cast<int>(h);
    taken[h] = true;
  };
  size_t lo = 0, end_b = booked.size(), end_h = held.size();
  for (; lo < end_b && lo < end_h && booked[lo] == held[lo]; ++lo) pair(lo, lo);
  for (; end_b > lo && end_h > lo && booked[end_b - 1] == held[end_h - 1]; --end_b, --end_h) {
    pair(end_b - 1, end_h - 1);
  }
  const size_t n = end_b - lo, m = end_h - lo;
  if (n > 0 && m > 0 && n * m <= 50'000'000) {
    // lcs[i][j]: the longest common subsequence of the middles' tails from i and j.
    std::vector<uint16_t> lcs((n + 1) * (m + 1), 0);
    const auto at = [&](size_t i, size_t j) -> uint16_t& { return lcs[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        at(i, j) = booked[lo + i] == held[lo + j] ? at(i + 1, j + 1) + 1
                                                  : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    for (size_t i = 0, j = 0; i < n && j < m;) {
      if (booked[lo + i] == held[lo + j]) {
        pair(lo + i++, lo + j++);
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  for (size_t b = 0; b < booked.size(); ++b) {
    for (size_t h = 0; h < held.size() && partner[b] < 0; ++h) {
      if (!taken[h] && booked[b] == held[h]) pair(b, h);
    }
  }
  return partner;
}

// A line as the receipt holds it once the module is done with it.
struct Line {
  const Item* item;
  int64_t qty;
  bool free = false;     // an FB1 reward claimed on it
  bool punched = false;  // its units count as FB1 purchases
  bool rebated = false;  // OF-REB took its rebate off
  // Its units count for OF-REB without the rebate: the price stayed whole because the service
  // could not be asked, and the units reach it later.
  bool offer_unit = false;
  bool offer_again = false;  // a claim given back when the receipt was held
  bool declined = false;     // a large quantity the cashier did not approve
  int64_t Cents() const {
    if (free) return 0;
    return qty * (item->price_cents - (rebated ? item->rebate_cents : 0));
  }
};

const Item* ItemOf(const std::string& upc) {
  for (const Item* item : {&kDogFood5, &kDogFood15, &kTowels, &kBag}) {
    if (upc == item->upc) return item;
  }
  return nullptr;
}

struct HeldReceipt {
  std::string name;
  int64_t customer = 0;
  std::vector<Line> lines;
  bool difference_shown = false;  // the module told the cashier something went wrong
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

// A fault rule loyalty-sim applies at random, and the name the day gives it.
struct FaultRule {
  const char* name;
  json rule;
};

// Every way a request can go wrong, each on an equal share of the requests. A refusal answered
// after the service acted is left out: the service checks a request before it acts on it, so a
// refusal means nothing was done, and the module takes it at its word (the engine's fault matrix
// plays that case alone).
std::vector<FaultRule> RandomFaults(double rate, uint64_t seed, int stall_ms) {
  std::vector<FaultRule> rules = {
      {"drop before", {{"kind", "drop"}}},
      {"drop after", {{"kind", "drop"}, {"after_processing", true}}},
      {"HTTP 500", {{"kind", "http_status"}, {"status", 500}}},
      {"HTTP 500 after", {{"kind", "http_status"}, {"status", 500}, {"after_processing", true}}},
      {"not JSON", {{"kind", "not_json"}}},
      {"malformed JSON", {{"kind", "malformed_json"}}},
      {"stall", {{"kind", "latency"}, {"latency_ms", stall_ms}}},
      {"token expired", {{"kind", "status"}, {"status", 300}}},
  };
  for (size_t i = 0; i < rules.size(); ++i) {
    rules[i].rule["rate"] = rate / static_cast<double>(rules.size());
    rules[i].rule["seed"] = seed * 100 + i;
  }
  return rules;
}

// host-sim in this process, the module loaded once for the whole day.
class LocalHost final : public bench::StoreHost {
 public:
  explicit LocalHost(hostsim::Session& session) : session_(session) {}
  bool OpenReceipt(const std::string& name, const std::string& store,
                   int64_t invoice_type) override {
    return session_.OpenReceipt(name, store, invoice_type);
  }
  bool ReopenHeld(const std::string& name, const std::string& held) override {
    return session_.ReopenHeld(name, held);
  }
  bool AssignCustomer(const std::string& name, int64_t customer) override {
    return session_.AssignCustomer(name, customer);
  }
  bool ChangeInvoiceType(const std::string& name, int64_t invoice_type) override {
    return session_.ChangeInvoiceType(name, invoice_type);
  }
  bool Scan(const std::string& name, const std::string& upc, int64_t qty) override {
    return session_.Scan(name, upc, hostsim::Value(qty));
  }
  bool ChangeQty(const std::string& name, size_t line, int64_t qty) override {
    return session_.ChangeLine(name, line, "Qty", hostsim::Value(qty));
  }
  bool DeleteLine(const std::string& name, size_t line) override {
    return session_.DeleteLine(name, line);
  }
  bool Hold(const std::string& name) override { return session_.Hold(name); }
  bool Save(const std::string& name) override { return session_.Save(name); }
  bool Cancel(const std::string& name) override { return session_.Cancel(name); }
  std::vector<hostsim::Record> ReceiptLines(const std::string& name) override {
    return session_.ReceiptLines(name);
  }
  std::string InvoiceSid(const std::string& name) override {
    const hostsim::Receipt* receipt = session_.FindReceipt(name);
    return receipt != nullptr ? hostsim::ToText(receipt->Get("Invoice Sid")) : "";
  }
  bool IsOpen(const std::string& name) override {
    return session_.OpenReceiptObject(name) != nullptr;
  }
  void ProcessPosted() override {
    if (session_.Automation() != nullptr) session_.Automation()->ProcessPosted();
  }
  void AnswerDialogsWith(bench::DialogAnswerer answer) override {
    if (session_.Automation() == nullptr) return;
    session_.Automation()->SetModalResponder(
        [answer = std::move(answer)](kl::ui::UiAutomation& a, kl::ui::WindowId w) {
          const auto dialog = a.Snapshot(w);
          if (dialog) kl::ui::AnswerWithButton(answer(*dialog))(a, w);
        });
  }
  hostsim::DialogBook* Dialogs() override { return &session_.Dialogs(); }

 private:
  hostsim::Session& session_;
};

class StoreDay {
 public:
  // faults: the rules in force (empty for a day without faults), in the order they were added.
  // service_url: loyalty-sim itself, also when the module reaches it through a gate; outage:
  // the day has one, so the cashier's dialogs cannot be foreseen exactly either.
  // crash: the host runs in a child process and is killed at random (null: never).
  StoreDay(bench::StoreHost& host, std::stringstream& transcript, uint64_t seed,
           std::vector<FaultRule> faults, const std::string& service_url, bool outage,
           bench::CrashHost* crash = nullptr, double crash_rate = 0)
      : host_(host),
        transcript_(transcript),
        random_(seed),
        control_(service_url),
        faults_(std::move(faults)),
        faulted_(!faults_.empty()),
        outage_day_(outage),
        by_text_(faulted_ || outage || crash != nullptr),
        crash_(crash),
        crash_rate_(crash_rate),
        kills_random_(seed * 7919 + 17) {
    // The fixture's customers: Alice and Bob take part (Bob with 7 punches on a card), Carol
    // has no loyalty answer on file and Erin declined, so nothing is posted for them.
    accounts_[1001] = Account::Fixture(1001, true, 0, 250);
    accounts_[1002] = Account::Fixture(1002, true, 7, 40);
    accounts_[1003] = Account::Fixture(1003, false);
    accounts_[1005] = Account::Fixture(1005, false);
    initial_ = accounts_;
    last_service_ = accounts_;
    if (by_text_) {
      host_.AnswerDialogsWith([this](const kl::ui::WindowSnapshot& w) { return AnswerByText(w); });
    }
  }

  // Plays one receipt; false when anything went other than the account says.
  bool Play(int number) {
    name_ = "r" + std::to_string(number);
    Kind kind = PickKind();
    played_.push_back({number, name_, kind, in_outage_, {}, {}, {}});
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
    if (in_outage_) outage_played_ = true;
    if (!in_outage_ && outage_played_ && !notices_.empty()) {
      ++noticed_after_;
      last_noticed_after_ = number;
    }
    if (!notices_.empty()) played_.back().notice = NoticeHead(notices_.front());
    // The day's own check after every receipt would take a killed receipt's leftovers for a
    // silent difference of the next; a day with kills is reconciled at closing instead.
    if (faulted_ && crash_ == nullptr) ok = CheckAgainstService() && ok;
    if (crash_ != nullptr && crash_->Killed()) {
      // The held receipts were the killed host's, in its memory: they went with it.
      held_lost_ += static_cast<int>(held_.size());
      held_.clear();
      crash_->ClearKilled();
    }
    return ok;
  }

  // The service's state against the account; prints every difference.
  int Compare(const json& dump, std::ostream& out) const {
    int unmet = 0;
    for (const auto& [id, account] : accounts_) {
      for (const hostsim::ServiceCheck& c : hostsim::CheckServiceState(dump, Expected(account))) {
        if (!c.met) ++unmet;
        out << (c.met ? "  ok   " : "  FAIL ") << c.what << "\n";
      }
    }
    return unmet;
  }

  // Receipt by receipt: the punches and offer units the service holds under each receipt's
  // invoice, and its points transactions by their amount, against what each receipt booked.
  // Prints what differs, with the receipt's kind and whether it was played during the outage;
  // answers how many differences there were.
  int Reconcile(const json& dump, std::ostream& out) const {
    std::map<std::string, int64_t> customer_of;  // by the service's id
    for (const json& c : Records(dump, "customers")) {
      customer_of[c.value("kelto_customer_id", "")] = c.value("customer_id", int64_t{0});
    }
    // The module posts under "store-invoice-GUID" (an offer unit adds "-n"); the fixture's own
    // punches have other ids and are left out.
    const auto invoice_of = [](const std::string& transaction) {
      if (transaction.rfind("001-", 0) != 0) return std::string();
      return transaction.substr(4, transaction.find('-', 4) - 4);
    };
    using Counts = std::map<std::string, std::map<int64_t, int64_t>>;  // by invoice, customer
    Counts held_punches, held_units, booked_punches, booked_units;
    for (const json& p : Records(dump, "punches")) {
      const std::string invoice = invoice_of(p.value("transaction_id", ""));
      if (!invoice.empty()) ++held_punches[invoice][customer_of[p.value("kelto_customer_id", "")]];
    }
    for (const json& u : Records(dump, "offer_units")) {
      const std::string invoice = invoice_of(u.value("transaction_id", ""));
      if (!invoice.empty()) ++held_units[invoice][customer_of[u.value("kelto_customer_id", "")]];
    }
    std::map<std::string, const Played*> by_name, by_invoice;
    for (const Played& p : played_) {
      by_name[p.name] = &p;
      if (!p.invoice.empty()) by_invoice[p.invoice] = &p;
    }
    std::map<int64_t, std::vector<const Booking*>> booked_points;
    for (const Booking& b : bookings_) {
      const std::string& invoice = by_name.at(b.receipt)->invoice;
      booked_punches[invoice][b.customer] += b.delta.punches;
      booked_units[invoice][b.customer] += b.delta.towel_units;
      if (b.delta.dollar_tx > 0) booked_points[b.customer].push_back(&b);
    }
    int outage_end = 0;
    for (const Played& p : played_) {
      if (p.outage) outage_end = p.number;
    }
    const auto receipt = [&](const Played* p) {
      if (p == nullptr) return std::string("an invoice no receipt of the day had");
      const char* phase = p->outage                ? "during the outage"
                          : outage_end == 0        ? "the day has no outage"
                          : p->number > outage_end ? "after the outage"
                                                   : "before the outage";
      std::string story = p->name + " (" + kKindNames[static_cast<int>(p->kind)] + ", " + phase;
      if (!p->crash.empty()) story += ", killed " + p->crash;
      if (!p->notice.empty()) story += ", notice \"" + p->notice + "\"";
      return story + ")";
    };
    int differences = 0;
    const auto compare = [&](const char* what, const Counts& booked, const Counts& held) {
      std::set<std::pair<std::string, int64_t>> keys;
      for (const Counts* counts : {&booked, &held}) {
        for (const auto& [invoice, per] : *counts) {
          for (const auto& [customer, n] : per) keys.insert({invoice, customer});
        }
      }
      const auto count = [](const Counts& c, const std::string& invoice, int64_t customer) {
        const auto i = c.find(invoice);
        if (i == c.end()) return int64_t{0};
        const auto j = i->second.find(customer);
        return j == i->second.end() ? int64_t{0} : j->second;
      };
      for (const auto& [invoice, customer] : keys) {
        const int64_t b = count(booked, invoice, customer), h = count(held, invoice, customer);
        if (b == h) continue;
        ++differences;
        const auto p = by_invoice.find(invoice);
        if (p != by_invoice.end()) ++differing_[p->second->name];
        out << "  " << receipt(p == by_invoice.end() ? nullptr : p->second) << " invoice "
            << invoice << " customer " << customer << ": " << what << " booked " << b
            << ", the service holds " << h << "\n";
      }
    };
    compare("punches FB1", booked_punches, held_punches);
    compare("offer units OF-REB", booked_units, held_units);
    // Points transactions carry no receipt: they are paired by their dollar amount.
    for (const auto& [id, account] : accounts_) {
      std::string kelto;
      for (const auto& [k, c] : customer_of) {
        if (c == id) kelto = k;
      }
      std::vector<int64_t> held;
      for (const json& t : Records(dump, "points_transactions")) {
        if (t.value("kelto_customer_id", "") != kelto) continue;
        if (t.value("event_or_reward_id", "") != "PE-DOLLAR") continue;
        held.push_back(std::llround(t.value("qty", 0.0) * 100));
      }
      const auto money = [](int64_t cents) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                      static_cast<long long>(std::llabs(cents) / 100),
                      static_cast<long long>(std::llabs(cents) % 100));
        return std::string(text);
      };
      const std::vector<const Booking*>& booked = booked_points[id];
      std::vector<int64_t> amounts;
      amounts.reserve(booked.size());
      for (const Booking* b : booked) amounts.push_back(b->cents);
      const std::vector<int> partner = PairInOrder(amounts, held);
      std::vector<bool> paired(held.size(), false);
      for (size_t b = 0; b < booked.size(); ++b) {
        if (partner[b] >= 0) {
          paired[static_cast<size_t>(partner[b])] = true;
          continue;
        }
        ++differences;
        ++differing_[booked[b]->receipt];
        out << "  " << receipt(by_name.at(booked[b]->receipt)) << " customer " << id
            << ": points for " << money(booked[b]->cents) << " booked, not in the service\n";
      }
      std::set<std::string> matched;
      for (size_t h = 0; h < held.size(); ++h) {
        if (paired[h]) continue;
        ++differences;
        out << "  customer " << id << ": points for " << money(held[h])
            << " in the service, no saved receipt booked them";
        // Points carry no receipt: a killed receipt that was not saved, of this customer and
        // this total, is the likely one.
        for (const Kill& k : kills_) {
          if (k.saved || k.customer != id || k.cents != held[h] || matched.count(k.name) != 0) {
            continue;
          }
          matched.insert(k.name);
          ++differing_[k.name];
          out << " (the total of " << receipt(by_name.at(k.name)) << ")";
          break;
        }
        out << "\n";
      }
    }
    return differences;
  }

  const int* Kinds() const { return kinds_; }

  // Where a kill fell: the receipt, the cashier's action it followed or cut off, and whether
  // the host had saved the receipt by then.
  struct Kill {
    int number;
    std::string name;
    Kind kind;
    std::string point;
    bool saved;
    bool outage;
    int64_t customer;
    int64_t cents;  // the receipt's total when the host died
  };
  const std::vector<Kill>& Kills() const { return kills_; }
  // Receipts Reconcile found a difference for, with how many.
  const std::map<std::string, int>& Differing() const { return differing_; }

  // The receipts Reconcile found a difference for, by what else befell them: a kill, else a
  // notice the cashier saw, else nothing at all (silent).
  void PrintDifferenceCauses() const {
    std::map<std::string, int> killed, noticed;
    std::vector<std::string> silent;
    for (const Played& p : played_) {
      if (differing_.count(p.name) == 0) continue;
      if (!p.crash.empty()) {
        ++killed[p.crash];
      } else if (!p.notice.empty()) {
        ++noticed[p.notice];
      } else {
        silent.push_back(p.name + " (" + kKindNames[static_cast<int>(p.kind)] + ")");
      }
    }
    std::printf("Receipts with a difference: %zu\n", differing_.size());
    for (const auto& [point, n] : killed) std::printf("  %6d  killed %s\n", n, point.c_str());
    for (const auto& [head, n] : noticed) {
      std::printf("  %6d  no kill, notice \"%s\"\n", n, head.c_str());
    }
    std::printf("  %6zu  no kill, no notice:", silent.size());
    for (const std::string& s : silent) std::printf(" %s", s.c_str());
    std::printf("\n");
  }
  int HeldLost() const { return held_lost_; }
  // The faults' figures of a day that does not read the service after every receipt.
  void TallyFaults() {
    figures_.applied = FaultsApplied();
    FaultsMet();
  }
  const std::map<std::string, int>& DialogsAnswered() const { return dialogs_; }
  size_t StillHeld() const { return held_.size(); }
  int RecallsDropped() const { return cancelled_recalls_; }

  // What the faults did to the day.
  struct FaultFigures {
    long applied = 0;
    std::map<std::string, long> per_rule;
    int receipts_shown = 0;      // receipts that showed the cashier a difference
    int receipts_inherited = 0;  // recalls of a receipt held after a difference was shown
    int baselines = 0;           // customers' figures taken from the service
    int refused_saves = 0;       // saves the module refused
    int saved_again = 0;         // ... after which the cashier saved again and it went through
    int cancelled_after = 0;     // receipts the cashier cancelled after a refused step
    int unplanned_dialogs = 0;   // known dialogs that came where the day did not expect them
    int missed_dialogs = 0;      // expected dialogs that did not come
    int silent = 0;              // receipts after which the service differed, nothing shown
    int doubled = 0;             // receipts after which a count exceeded what receipts did
    std::map<std::string, int> notices;  // by their first words
  };
  const FaultFigures& Faults() const { return figures_; }

  // Receipts played from now on are played while the service cannot be reached.
  void SetOutage(bool outage) { in_outage_ = outage; }
  // The cashier's waits in milliseconds by action: [0] online, [1] during the outage.
  using Waits = std::map<std::string, std::vector<double>>;
  const Waits* ActionWaits() const { return waits_; }
  // Notices of the module by their first words: [0] online, [1] during the outage.
  const std::map<std::string, int>* PhaseNotices() const { return phase_notices_; }
  // Receipts after the outage that still showed a notice, and the last of them: the module
  // counts the service unreachable until its next check finds it back.
  int NoticedAfter() const { return noticed_after_; }
  int LastNoticedAfter() const { return last_noticed_after_; }

 private:
  int64_t Pick(std::initializer_list<int64_t> from) {
    std::uniform_int_distribution<size_t> d(0, from.size() - 1);
    return *(from.begin() + d(random_));
  }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Chance(int percent) { return Between(1, 100) <= percent; }

  // Nothing may have been posted for a customer the module must leave alone.
  static json Expected(const Account& account) {
    if (account.takes_part) return account.Expectation();
    return {{"customer", account.customer_id},
            {"punches", {{"FB1", 0}}},
            {"offer_units", {{"OF-REB", 0}}},
            {"points_transactions", {{"PE-DOLLAR", 0}}}};
  }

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
    return a.rewards + (a.OpenPunches() + live_punches_[a.customer_id]) / kCardSize - live_claims_;
  }

  // ---- The cashier's dialogs under faults ----

  struct Planned {
    std::string key;
    std::string text;
    std::string answer;
  };
  struct Shown {
    std::string key;
    std::string answer;
  };

  // Answers a dialog by its text: as planned when the day expected it, a known dialog the day
  // did not expect as a careful cashier would, and anything else as a notice of a difference.
  std::string AnswerByText(const kl::ui::WindowSnapshot& dialog) {
    transcript_ << kl::ui::RenderWindowText(dialog);
    Shown shown = Classify(dialog);
    step_shown_.push_back(shown);
    ++dialogs_[shown.key];
    transcript_ << "  cashier answers \"" << shown.answer << "\"\n";
    return shown.answer;
  }

  Shown Classify(const kl::ui::WindowSnapshot& dialog) {
    for (auto it = planned_.begin(); it != planned_.end(); ++it) {
      if (!hostsim::WindowHolds(dialog, it->text)) continue;
      Shown planned{it->key, it->answer};
      planned_.erase(it);
      return planned;
    }
    // The customer keeps a reward nobody expected for another day: the line stays a purchase.
    static const std::vector<Planned> kKnown = {
        {"reward prompt, turned down", kRewardPrompt, "No"},
        {"large quantity", kLargeQuantity, "Yes"},
        {"return notice", kReturnNotice, "OK"},
        {"claims given back on hold", kClaimsGivenBack, "OK"},
        {"reward line kept", kRewardLineKept, "OK"},
    };
    for (const Planned& k : kKnown) {
      if (!hostsim::WindowHolds(dialog, k.text)) continue;
      ++figures_.unplanned_dialogs;
      Note("a dialog the day did not expect: " + k.key);
      return {k.key, k.answer};
    }
    const std::string texts = hostsim::WindowTexts(dialog);
    notices_.push_back(texts);
    ++figures_.notices[NoticeHead(texts)];
    ++phase_notices_[in_outage_ ? 1 : 0][NoticeHead(texts)];
    std::string button = "OK";
    for (const auto& c : dialog.controls) {
      if (c.visible && c.kind == kl::ui::ControlKind::Button) {
        button = c.caption;
        break;
      }
    }
    return {"notice of a difference", button};
  }

  // A notice's first words, to count notices of one kind together: its text after the window's
  // caption and title ("Kelto Loyalty | Error! | ...").
  static std::string NoticeHead(const std::string& texts) {
    std::string head = texts;
    for (int piece = 0; piece < 2; ++piece) {
      const size_t bar = head.find(" | ");
      if (bar != std::string::npos) head.erase(0, bar + 3);
    }
    head = head.substr(0, std::min({head.find(':'), head.find('['), size_t{60}}));
    // "when 1 Frequent Buyer purchase" and "when 3 ..." are one kind of notice.
    std::string words;
    for (char c : head) {
      if (c < '0' || c > '9') {
        words += c;
      } else if (words.empty() || words.back() != 'N') {
        words += 'N';
      }
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
  }

  const Shown* LastShown(const std::string& key_start) const {
    for (auto it = last_shown_.rbegin(); it != last_shown_.rend(); ++it) {
      if (it->key.rfind(key_start, 0) == 0) return &*it;
    }
    return nullptr;
  }
  bool NoticeInLastStep() const { return LastShown("notice") != nullptr; }

  void Note(const std::string& what) {
    notes_.push_back(what);
    transcript_ << "  (store day: " << what << ")\n";
  }

  // ---- Cashier actions, each checked ----

  // The cashier's wait for one action, the dialogs it brought up included.
  template <class Action>
  bool Timed(const char* action, Action&& act) {
    const auto start = std::chrono::steady_clock::now();
    const bool done = act();
    waits_[in_outage_ ? 1 : 0][action].push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (crash_ == nullptr) return done;
    const std::string a = action;
    if (done && !crash_->Killed() &&
        (a == "scan" || a == "change quantity" || a == "delete line" || a == "assign customer") &&
        Roll()) {
      const bool claim = std::any_of(step_shown_.begin(), step_shown_.end(), [](const Shown& s) {
        return s.key == "reward prompt, claimed";
      });
      crash_->Kill();
      NoteKill("after " + (claim ? std::string("a claim") : a));
    }
    return done && !crash_->Killed();
  }

  double SaveMedianMs() const {
    std::vector<double> saves;
    for (const Waits& phase : waits_) {
      const auto it = phase.find("save");
      if (it != phase.end()) saves.insert(saves.end(), it->second.begin(), it->second.end());
    }
    if (saves.empty()) return kFirstSaveKillSpreadMs;
    std::nth_element(saves.begin(), saves.begin() + static_cast<std::ptrdiff_t>(saves.size() / 2),
                     saves.end());
    return saves[saves.size() / 2];
  }

  // The dice for a kill at one of the cashier's actions; the day's own plan draws apart.
  bool Roll() {
    return crash_rate_ > 0 &&
           std::uniform_real_distribution<double>(0, 1)(kills_random_) < crash_rate_;
  }

  void NoteKill(const std::string& point) {
    const bool saved = crash_->Committed(name_, nullptr);
    int64_t cents = 0;
    for (const Line& l : lines_) cents += l.Cents();
    if (potential_ == Posting::kReturn) cents = -cents;
    kills_.push_back({played_.back().number, name_, played_.back().kind, point, saved, in_outage_,
                      customer_, cents});
    played_.back().crash = point + (saved ? ", saved" : ", not saved");
    Note("the host is killed " + played_.back().crash);
  }

  bool Step(bool done, const std::string& what) {
    if (crash_ != nullptr && crash_->Killed()) {
      // What was open went with the host; the dialogs the step expected cannot come.
      planned_.clear();
      last_shown_.swap(step_shown_);
      step_shown_.clear();
      return false;
    }
    // The host's message loop runs between the cashier's actions and delivers what the
    // module's windows posted to themselves meanwhile.
    host_.ProcessPosted();
    if (by_text_) return FaultedStep(done, what);
    for (const std::string& f : host_.Dialogs()->EndStep(what)) Fail(f);
    if (!done) Fail(what + " was refused");
    return done;
  }
  bool FaultedStep(bool done, const std::string& what) {
    for (const Planned& p : planned_) {
      ++figures_.missed_dialogs;
      Note("the expected dialog \"" + p.key + "\" did not come during " + what);
    }
    planned_.clear();
    last_shown_.swap(step_shown_);
    step_shown_.clear();
    if (!done) Note(what + " was refused" + (NoticeInLastStep() ? "" : " without a word"));
    return done;
  }
  void Expect(const char* key, const char* text, const char* answer) {
    if (by_text_) {
      planned_.push_back({key, text, answer});
      return;
    }
    host_.Dialogs()->Expect(text, answer);
    ++dialogs_[key];
  }
  void Fail(const std::string& why) { failures_.push_back(why); }

  // A new receipt, or a held one recalled: identity is what its activity in the service
  // belongs to (a recalled receipt's is the held receipt's).
  void Begin(const std::string& identity) {
    failures_.clear();
    notices_.clear();
    notes_.clear();
    touched_.clear();
    scanned_.clear();
    saved_lines_.clear();
    saved_ = false;
    inherits_ = false;
    identity_ = identity;
    potential_ = Posting::kSale;
    faults_before_ = FaultsApplied();
  }

  bool Open(int64_t invoice_type) {
    live_punches_.clear();
    live_claims_ = live_rejected_ = 0;
    lines_.clear();
    customer_ = 0;
    Begin(name_);
    if (invoice_type == 2) Expect("return notice", kReturnNotice, "OK");
    const bool ok =
        Step(Timed("open receipt", [&] { return host_.OpenReceipt(name_, "001", invoice_type); }),
             "open " + name_);
    NoteInvoice();
    return ok;
  }

  bool Assign(int64_t customer) {
    // Punches made so far move to the new customer; the rebates stay on their lines.
    if (customer_ != 0) {
      live_punches_[customer] += live_punches_[customer_];
      live_punches_[customer_] = 0;
    }
    customer_ = customer;
    touched_.insert(customer);
    return Step(Timed("assign customer", [&] { return host_.AssignCustomer(name_, customer); }),
                "assign customer " + std::to_string(customer));
  }

  bool TakesPart() const { return customer_ != 0 && accounts_.at(customer_).takes_part; }

  bool ScanLine(const Item& item, int64_t qty, bool sale = true) {
    Line line{&item, qty};
    const bool posting = sale && TakesPart();
    bool turned_down = false;
    if (posting && item.fb1_reward && Offerable() > 0 && qty == 1) {
      // Now and then the customer keeps the reward for another day: the line is a purchase.
      line.free = Chance(85);
      Expect(line.free ? "reward prompt, claimed" : "reward prompt, turned down", kRewardPrompt,
             line.free ? "Yes" : "No");
      line.punched = !line.free;
      ++(line.free ? live_claims_ : live_rejected_);
      turned_down = !line.free;
    } else if (posting && item.punches && qty > 100) {
      const bool approve = Chance(50);
      Expect("large quantity", kLargeQuantity, approve ? "Yes" : "No");
      line.punched = approve;
      line.declined = !approve;
    } else {
      line.punched = item.punches;
    }
    line.punched = line.punched && posting && !line.free;
    line.rebated = posting && item.rebate_cents > 0;
    if (line.punched) live_punches_[customer_] += qty;
    lines_.push_back(line);
    const bool ok = Step(Timed("scan", [&] { return host_.Scan(name_, item.upc, qty); }),
                         std::string("scan ") + item.upc + " x" + std::to_string(qty));
    if (by_text_) SettleScanned(lines_.back(), posting, turned_down);
    return ok;
  }

  // Under faults the line is what the dialogs of its scan made it: a reward claimed when the
  // cashier said yes to the prompt, no punches when a large quantity was not approved.
  void SettleScanned(Line& line, bool posting, bool turned_down) {
    if (line.punched) live_punches_[customer_] -= line.qty;
    if (line.free) --live_claims_;
    if (turned_down) --live_rejected_;
    const Shown* prompt = LastShown("reward prompt");
    const Shown* large = LastShown("large quantity");
    line.free = prompt != nullptr && prompt->answer == "Yes";
    line.declined = large != nullptr && large->answer == "No";
    line.punched = line.item->punches && posting && !line.free && !line.declined;
    if (line.punched) live_punches_[customer_] += line.qty;
    if (line.free) ++live_claims_;
    if (prompt != nullptr && !line.free) ++live_rejected_;
    scanned_.push_back(line);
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
    const size_t index = host_.ReceiptLines(name_).size();
    const bool ok =
        Step(Timed("change quantity", [&] { return host_.ChangeQty(name_, index, qty); }),
             "change line " + std::to_string(index) + " to qty " + std::to_string(qty));
    if (by_text_) {
      // What the line holds now, whichever way the edit went.
      const std::vector<hostsim::Record> records = host_.ReceiptLines(name_);
      if (records.size() == index && records.back().values.count("Qty") != 0) {
        line.qty = hostsim::ToInt(records.back().values.at("Qty"));
      }
      if (!scanned_.empty()) scanned_.back().qty = std::max(scanned_.back().qty, line.qty);
    }
    return ok;
  }

  bool DeleteLast() {
    const Line line = lines_.back();
    if (line.punched) live_punches_[customer_] -= line.qty;
    lines_.pop_back();
    const size_t index = host_.ReceiptLines(name_).size();
    return Step(Timed("delete line", [&] { return host_.DeleteLine(name_, index); }),
                "delete line " + std::to_string(index));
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
  static Delta Tally(const std::vector<Line>& lines, Posting posting) {
    Delta d;
    const bool everything = posting == Posting::kSale;
    int64_t cents = 0;
    bool towels = false;
    for (const Line& l : lines) {
      cents += l.Cents();
      if (!everything) continue;
      if (l.punched) d.punches += l.qty;
      if (l.free) ++d.redeemed;
      if (l.rebated || l.offer_unit) d.towel_units += l.qty;
      towels = towels || l.rebated;
    }
    d.rebates = towels;
    d.dollar_tx = 1;
    d.points = (posting == Posting::kReturn ? -cents : cents) / 100;  // toward zero
    return d;
  }
  bool Participant(int64_t customer) const {
    return customer != 0 && accounts_.at(customer).takes_part;
  }
  void Book(int64_t customer, const std::vector<Line>& lines, Posting posting) {
    if (!Participant(customer)) return;
    accounts_.at(customer).Apply(Tally(lines, posting));
    int64_t cents = 0;
    for (const Line& l : lines) cents += l.Cents();
    bookings_.push_back({played_.back().name, customer, Tally(lines, posting),
                         posting == Posting::kReturn ? -cents : cents});
  }

  // The invoice the module posts the open receipt's purchases under.
  void NoteInvoice() {
    const std::string invoice = host_.InvoiceSid(name_);
    if (!invoice.empty()) played_.back().invoice = invoice;
  }

  // The lines as the saved receipt shows them: a free reward line at 0.00, a rebated line at its
  // price less the rebate.
  std::vector<Line> AsSaved() { return AsSaved(host_.ReceiptLines(name_)); }
  std::vector<Line> AsSaved(const std::vector<hostsim::Record>& records) {
    if (records.size() != lines_.size()) {
      Note("the saved receipt holds " + std::to_string(records.size()) + " lines, the cashier's " +
           std::to_string(lines_.size()));
    }
    std::vector<Line> saved;
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& v = records[i].values;
      const Item* item = v.count("UPC") != 0 ? ItemOf(hostsim::ToText(v.at("UPC"))) : nullptr;
      if (item == nullptr || v.count("Qty") == 0 || v.count("Price") == 0) {
        Fail("line " + std::to_string(i + 1) + " of the saved receipt is not the day's");
        continue;
      }
      Line l{item, hostsim::ToInt(v.at("Qty"))};
      const int64_t cents = std::llround(hostsim::ToDouble(v.at("Price")) * 100);
      l.free = item->fb1_reward && cents == 0;
      l.rebated = item->rebate_cents > 0 && cents == item->price_cents - item->rebate_cents;
      // Towels sold at their whole price while the service was unreachable still earn their
      // units once it answers; only the rebate could not be taken off.
      l.offer_unit = outage_day_ && item->rebate_cents > 0 && TakesPart() && !l.rebated;
      l.declined = i < lines_.size() && lines_[i].item == item && lines_[i].declined;
      l.punched = item->punches && TakesPart() && !l.free && !l.declined;
      saved.push_back(l);
    }
    return saved;
  }

  bool Finish(bool ok) {
    live_punches_.clear();  // whatever the receipt posted is booked or taken back by now
    live_claims_ = live_rejected_ = 0;
    if (by_text_) return FinishFaulted(ok);
    if (!ok || !failures_.empty()) {
      std::cerr << "receipt " << name_ << " went wrong:\n";
      for (const std::string& f : failures_) std::cerr << "  " << f << "\n";
      std::cerr << "---- what the host saw ----\n" << transcript_.str() << "----\n";
      return false;
    }
    return true;
  }

  // A receipt a refused step left open is cancelled by the cashier; a refusal nobody explained
  // is the module's fault.
  bool FinishFaulted(bool ok) {
    if (!ok && host_.IsOpen(name_)) {
      ++figures_.cancelled_after;
      Note("the cashier cancels the receipt");
      Step(Timed("cancel", [&] { return host_.Cancel(name_); }), "cancel " + name_);
    }
    for (const std::string& n : notes_) {
      if (n.find("refused without a word") != std::string::npos) Fail(n);
    }
    if (failures_.empty()) return true;
    Report("went wrong", failures_);
    return false;
  }

  bool SaveAndBook(Posting posting = Posting::kSale) {
    if (by_text_) return SaveUnderFaults(posting);
    const bool ok = Step(Timed("save", [&] { return host_.Save(name_); }), "save " + name_);
    if (ok) Book(customer_, lines_, posting);
    return Finish(ok);
  }

  // A save the module refuses, having said why: the cashier tries again, up to three times,
  // or cancels the receipt.
  bool SaveUnderFaults(Posting posting) {
    bool ok = false;
    for (int attempt = 1;; ++attempt) {
      if (crash_ != nullptr && Roll()) {
        const double spread_ms = SaveMedianMs();
        crash_->KillWithin(std::chrono::microseconds(std::llround(
            1000 * std::uniform_real_distribution<double>(0, spread_ms)(kills_random_))));
      }
      ok = Step(Timed("save", [&] { return host_.Save(name_); }), "save " + name_);
      if (crash_ != nullptr && crash_->Killed()) return KilledInSave(posting);
      if (ok || !NoticeInLastStep()) break;
      ++figures_.refused_saves;
      if (attempt == 3 || !Chance(60)) break;
      Note("the cashier saves again");
      ++figures_.saved_again;
    }
    if (ok) {
      saved_ = true;
      saved_lines_ = AsSaved();
      Book(customer_, saved_lines_, posting);
      if (crash_ != nullptr && Roll()) {
        crash_->Kill();
        NoteKill("right after the save");
      }
    }
    return Finish(ok);
  }

  // A kill armed for the save fell while the host saved, or right after: what the receipt
  // booked is what the host had committed when it died.
  bool KilledInSave(Posting posting) {
    std::vector<hostsim::Record> committed;
    if (crash_->Committed(name_, &committed)) {
      saved_ = true;
      saved_lines_ = AsSaved(committed);
      Book(customer_, saved_lines_, posting);
    }
    NoteKill(crash_->CutOff() ? "during the save" : "right after the save");
    return Finish(false);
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
    potential_ = Posting::kReturn;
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
    ok = ok && Step(Timed("hold", [&] { return host_.Hold(name_); }), "hold " + name_);
    if (ok) held_.push_back({name_, customer_, lines_, !notices_.empty()});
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
    Begin(held.name);
    lines_ = held.lines;
    customer_ = held.customer;
    touched_.insert(customer_);
    // What the module did with a receipt it held after telling the cashier something went
    // wrong cannot be told in advance: its customer's figures are taken from the service.
    inherits_ = held.difference_shown;
    if (TakesPart()) PostAgain();
    scanned_ = lines_;
    bool ok = Step(Timed("recall", [&] { return host_.ReopenHeld(name_, held.name); }),
                   "recall " + held.name);
    NoteInvoice();
    if (!ok) return Finish(false);
    if (Chance(20)) {
      // Recalled, then dropped: it stays held under its old name.
      ++cancelled_recalls_;
      ok = Step(Timed("cancel", [&] { return host_.Cancel(name_); }), "cancel " + name_);
      held_[which].difference_shown = held_[which].difference_shown || !notices_.empty();
      return Finish(ok);
    }
    if (!by_text_) {
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(which));
      return SaveAndBook();
    }
    ok = SaveAndBook();
    if (saved_) {
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(which));
    } else {
      held_[which].difference_shown = held_[which].difference_shown || !notices_.empty();
    }
    return ok;
  }

  bool CancelOne() {
    const int64_t customer = Pick({1001, 1002});
    bool ok = Open(0) && Assign(customer) && Basket(true);
    if (ok && Available(accounts_.at(customer)) > 0) ok = ScanLine(kDogFood5, 1);
    return Finish(ok &&
                  Step(Timed("cancel", [&] { return host_.Cancel(name_); }), "cancel " + name_));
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
    ok = ok && Step(Timed("change invoice type", [&] { return host_.ChangeInvoiceType(name_, 2); }),
                    "to return");
    for (Line& l : lines_) l.free = l.rebated = false;
    ok = ok && Step(Timed("change invoice type", [&] { return host_.ChangeInvoiceType(name_, 0); }),
                    "back to sale");
    return ok ? SaveAndBook(Posting::kSuspendedSale) : Finish(false);
  }

  bool LargeQuantity() {
    bool ok = Open(0) && Assign(Pick({1001, 1002})) && ScanLine(kDogFood15, Between(101, 130));
    return ok ? SaveAndBook() : Finish(false);
  }

  // ---- The service after each receipt, under faults ----

  long FaultsApplied() const {
    if (!faulted_) return 0;
    return control_.Get("/counters")["faults_applied"].get<long>();
  }

  // A request the module gave up on (a stall past its time-out) is still carried out by the
  // service; its effect belongs to the receipt that made it.
  void WaitForService() const {
    for (int i = 0; i < 600; ++i) {
      if (control_.Get("/counters")["requests_in_progress"].get<long>() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The faults the receipt met, by rule and request, from the rules' own counts.
  std::vector<std::string> FaultsMet() {
    std::vector<std::string> met;
    const json listed = control_.Get("/faults");
    for (size_t i = 0; i < listed.size() && i < faults_.size(); ++i) {
      const json applied_to = listed[i].value("applied_to", json::object());
      for (const auto& [resource, n] : applied_to.items()) {
        const long before = applied_[i][resource];
        if (n.get<long>() > before) {
          met.push_back(
              std::string(faults_[i].name) + " on " + resource +
              (n.get<long>() - before > 1 ? " x" + std::to_string(n.get<long>() - before) : ""));
        }
        applied_[i][resource] = n.get<long>();
        figures_.per_rule[faults_[i].name] += n.get<long>() - before;
      }
    }
    return met;
  }

  // What the receipt may have left in the service, for the count no receipt may exceed: what it
  // saved, and when it showed a difference, everything its lines could have posted for every
  // customer it had.
  std::map<int64_t, Delta> RecordEffect(bool shown) {
    std::map<int64_t, Delta> effect;
    if (saved_ && Participant(customer_)) {
      effect[customer_].AtLeast(Tally(saved_lines_, potential_));
    }
    for (int64_t c : touched_) {
      if (!shown || !Participant(c)) continue;
      effect[c].AtLeast(Tally(scanned_, potential_));
      if (saved_) effect[c].AtLeast(Tally(saved_lines_, potential_));
    }
    for (const auto& [c, d] : effect) effects_[identity_][c].AtLeast(d);
    return effect;
  }

  // What this one receipt added to the service beyond what it did: a post repeated, or
  // activity left behind by a receipt that was cancelled, held or deleted from.
  static std::vector<std::string> AddedBeyond(const Account& before, const Account& now,
                                              const Delta& did, int64_t id) {
    std::vector<std::string> out;
    const auto check = [&](const char* what, int64_t added, int64_t most) {
      if (added <= most) return;
      out.push_back("customer " + std::to_string(id) + " " + what + ": this receipt added " +
                    std::to_string(added) + ", it did at most " + std::to_string(most));
    };
    check("punches FB1", now.Punches() - before.Punches(), did.punches);
    check("redemptions FB1", now.redeemed - before.redeemed, did.redeemed);
    check("offer units OF-REB", now.towel_units - before.towel_units, did.towel_units);
    check("redemptions OF-REB", now.rebates - before.rebates, did.rebates);
    check("points transactions PE-DOLLAR", now.dollar_tx - before.dollar_tx, did.dollar_tx);
    return out;
  }

  Account Ceiling(int64_t id) const {
    Account ceiling = initial_.at(id);
    for (const auto& [identity, effect] : effects_) {
      if (const auto it = effect.find(id); it != effect.end()) ceiling.Apply(it->second);
    }
    return ceiling;
  }

  // A count above the ceiling, reported once: the excess is allowed from then on.
  void Above(const char* what, int64_t service, int64_t ceiling, int64_t id, int64_t& allowed,
             std::vector<std::string>& out) {
    if (service <= ceiling) return;
    out.push_back("customer " + std::to_string(id) + " " + what + ": the service has " +
                  std::to_string(service) + ", the receipts did at most " +
                  std::to_string(ceiling));
    allowed += service - ceiling;
  }

  std::vector<std::string> Doubled(const Account& service, int64_t id) {
    std::vector<std::string> out;
    Account ceiling = Ceiling(id);
    Delta& allowed = allowances_[id];
    ceiling.Apply(allowed);
    Above("punches FB1", service.Punches(), ceiling.Punches(), id, allowed.punches, out);
    Above("redemptions FB1", service.redeemed, ceiling.redeemed, id, allowed.redeemed, out);
    Above("offer units OF-REB", service.towel_units, ceiling.towel_units, id, allowed.towel_units,
          out);
    Above("redemptions OF-REB", service.rebates, ceiling.rebates, id, allowed.rebates, out);
    Above("points transactions PE-DOLLAR", service.dollar_tx, ceiling.dollar_tx, id,
          allowed.dollar_tx, out);
    return out;
  }

  // After a receipt that showed a difference its customers' figures are the service's; after
  // one that showed nothing the service must equal the account. Nothing may ever exceed what
  // the receipts did.
  bool CheckAgainstService() {
    WaitForService();
    const long applied = FaultsApplied() - faults_before_;
    figures_.applied += applied;
    const std::vector<std::string> met = FaultsMet();
    const json dump = control_.Get("/state");
    const bool shown = !notices_.empty();
    if (shown) ++figures_.receipts_shown;
    if (inherits_ && !shown) ++figures_.receipts_inherited;
    const std::map<int64_t, Delta> effect = RecordEffect(shown || inherits_);
    std::vector<std::string> silent, doubled;
    for (auto& [id, account] : accounts_) {
      const Account service = FromService(dump, account);
      if (account.takes_part) {
        const auto did = effect.find(id);
        for (const std::string& d : AddedBeyond(last_service_.at(id), service,
                                                did != effect.end() ? did->second : Delta{}, id)) {
          doubled.push_back(d);
        }
        for (const std::string& d : Doubled(service, id)) doubled.push_back(d);
        last_service_[id] = service;
      }
      if (account.takes_part && (shown || inherits_) && touched_.count(id) != 0) {
        account = service;
        ++figures_.baselines;
        continue;
      }
      bool differs = false;
      for (const hostsim::ServiceCheck& c : hostsim::CheckServiceState(dump, Expected(account))) {
        if (c.met) continue;
        silent.push_back(c.what);
        differs = true;
      }
      // One silent difference is reported once, not again after every later receipt.
      if (differs && account.takes_part) account = service;
    }
    if (!silent.empty()) ++figures_.silent;
    if (!doubled.empty()) ++figures_.doubled;
    if (silent.empty() && doubled.empty()) return true;
    std::vector<std::string> what;
    what.reserve(silent.size() + doubled.size() + 2);
    for (const std::string& s : silent) what.push_back("silent difference: " + s);
    for (const std::string& d : doubled) what.push_back("more than the receipts did: " + d);
    what.push_back("faults met: " + (met.empty() ? std::string("none") : Joined(met)));
    what.push_back("notices shown: " + (notices_.empty() ? std::string("none") : Joined(notices_)));
    for (const std::string& n : notes_) what.push_back("note: " + n);
    Report(silent.empty() ? "exceeded what the receipts did" : "left a silent difference", what);
    return false;
  }

  static std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
  }

  void Report(const std::string& headline, const std::vector<std::string>& lines) const {
    std::cerr << "receipt " << name_ << " " << headline << ":\n";
    for (const std::string& l : lines) std::cerr << "  " << l << "\n";
    std::cerr << "---- what the host saw ----\n" << transcript_.str() << "----\n";
  }

  bench::StoreHost& host_;
  std::stringstream& transcript_;
  std::mt19937_64 random_;
  hostsim::ServiceControl control_;
  std::vector<FaultRule> faults_;
  const bool faulted_;             // random faults: the service is read after every receipt
  const bool outage_day_;          // an outage: the service is read once, at closing
  const bool by_text_;             // the dialogs are answered by their text
  bench::CrashHost* const crash_;  // the host that is killed at random; null: never
  const double crash_rate_;        // per cashier action
  std::mt19937_64 kills_random_;
  std::vector<Kill> kills_;
  int held_lost_ = 0;
  mutable std::map<std::string, int> differing_;
  std::map<int64_t, Account> accounts_;
  std::map<int64_t, Account> initial_;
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

  // Under faults: the dialogs of this step and the last, and the receipt's story.
  std::vector<Planned> planned_;
  std::vector<Shown> step_shown_;
  std::vector<Shown> last_shown_;
  std::vector<std::string> notices_;
  std::vector<std::string> notes_;
  std::set<int64_t> touched_;      // customers the receipt had
  std::vector<Line> scanned_;      // every line as scanned, deleted ones too
  std::vector<Line> saved_lines_;  // the saved receipt's lines
  bool saved_ = false;
  bool inherits_ = false;
  std::string identity_;
  Posting potential_ = Posting::kSale;
  long faults_before_ = 0;
  std::map<std::string, std::map<int64_t, Delta>> effects_;  // by receipt, by customer
  std::map<size_t, std::map<std::string, long>> applied_;    // by rule, by resource
  std::map<int64_t, Account> last_service_;                  // the service after the last receipt
  std::map<int64_t, Delta> allowances_;  // excesses already reported, by customer
  FaultFigures figures_;

  // Every receipt the day played, and what each saved receipt booked for its customer.
  struct Played {
    int number;
    std::string name;
    Kind kind;
    bool outage;
    std::string invoice;  // the host's invoice SID
    std::string crash;    // where a kill fell in it, and whether it was saved by then
    std::string notice;   // the first notice it showed the cashier
  };
  struct Booking {
    std::string receipt;  // the played receipt's name
    int64_t customer;
    Delta delta;
    int64_t cents;  // the total its points are for, negative for a return
  };
  std::vector<Played> played_;
  std::vector<Booking> bookings_;

  // Under an outage.
  bool in_outage_ = false;
  bool outage_played_ = false;
  int noticed_after_ = 0;
  int last_noticed_after_ = 0;
  Waits waits_[2];
  std::map<std::string, int> phase_notices_[2];
};

// ---- Running it --------------------------------------------------------------------------------

struct Options {
  int receipts = 1000;
  uint64_t seed = 1;
  int every = 100;
  bool heap_sites = false;
  bool debug_log = true;
  bool heap_count = true;
  std::string module = KL_MODULE_PATH;
  std::string transcript;  // a file for what the host saw, receipt by receipt
  double fault_rate = 0;   // the share of requests loyalty-sim spoils
  // Receipts played with the service unreachable, inclusive; none when outage_from is 0.
  int outage_from = 0, outage_to = 0;
  std::string outage_kind = "both";  // refuse, stall, or both (refused, then stalled)
  double crash_rate = -1;  // the chance of a kill per cashier action; below 0: one host, no kills
};

// The module's timings for a day with an outage, short so that the day stays short: a stalled
// request is given up after a second, a refused or stalled connect after 300 ms, the service
// is checked again from 200 ms up to every second, and a points request that timed out is
// settled by the balance two seconds later.
const std::pair<const char*, int> kOutageTimings[] = {
    {"RequestTimeoutMs", 1000},  {"ConnectTimeoutMs", 300},    {"OutageFirstCheckMs", 200},
    {"OutageLastCheckMs", 1000}, {"LateRequestGraceMs", 2000},
};
// How long the outbox may take at closing to send what the outage left.
constexpr int kOutboxDrainSeconds = 60;

// The module's request time-out for a day under faults: a stalled request is given up after a
// second, as a cashier would not wait thirty.
constexpr int kFaultedTimeoutMs = 1000;
// Well past that time-out: the client notices a silent connection within about two seconds.
constexpr int kStallMs = 2500;

int Usage(const char* why) {
  if (why != nullptr) std::cerr << why << "\n";
  std::cerr
      << "usage: kl_store_day [--receipts N] [--seed S] [--every N] [--module PATH] "
         "[--heap-sites] [--no-heap-count] [--fault-rate R] [--outage FROM:TO [--outage-kind K]]\n"
         "  [--crash-rate R]\n"
         "  N receipts (1000) from the seeded generator, memory sampled every N (100);\n"
         "  --heap-sites: where the module's blocks still held, asked for after the first\n"
         "  sample, came from; --no-heap-count: the module's heap not counted (what the\n"
         "  counting costs); KL_BENCH_KEEP_WORK set: the run's folder (log, outbox) is kept;\n"
         "  --no-debug-log: the store's debug logging off; --transcript: what\n"
         "  the host saw, every receipt, to FILE; --fault-rate: loyalty-sim spoils that share\n"
         "  (0 to 1) of the module's requests at random, in every way, drawn from the seed;\n"
         "  --outage: receipts FROM to TO (inclusive) are played with the service unreachable\n"
         "  behind a gate that refuses connections (K refuse), takes them and never answers\n"
         "  (stall) or refuses them for the first half and stalls for the second (both, the\n"
         "  default); at closing the outbox must be empty and the service equal the account;\n"
         "  --crash-rate: the host runs in a child process killed with that chance (0 to 1)\n"
         "  at each scan, quantity change, line deletion, customer assignment, claim and save\n"
         "  (during it and right after it) and started again over the same folders; with it\n"
         "  --fault-rate and --outage may be played together\n";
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

void PrintFaults(const StoreDay::FaultFigures& f, const Options& o, const std::string& url) {
  const json counters = hostsim::ServiceControl(url).Get("/counters");
  std::printf("Faults at rate %.3f, seed %llu: %ld applied to %ld requests\n", o.fault_rate,
              static_cast<unsigned long long>(o.seed), f.applied,
              counters.value("requests_total", 0L));
  for (const auto& [rule, n] : f.per_rule) std::printf("  %-32s %6ld\n", rule.c_str(), n);
  std::printf("Notices of a difference shown to the cashier:\n");
  for (const auto& [head, n] : f.notices) std::printf("  %6d  %s\n", n, head.c_str());
  std::printf("  %-48s %6d\n", "receipts with a difference shown", f.receipts_shown);
  std::printf("  %-48s %6d\n", "recalls of a receipt held after one", f.receipts_inherited);
  std::printf("  %-48s %6d\n", "customers' figures taken from the service", f.baselines);
  std::printf("  %-48s %6d\n", "saves refused", f.refused_saves);
  std::printf("  %-48s %6d\n", "... then saved again", f.saved_again);
  std::printf("  %-48s %6d\n", "receipts cancelled after a refused step", f.cancelled_after);
  std::printf("  %-48s %6d\n", "known dialogs the day did not expect", f.unplanned_dialogs);
  std::printf("  %-48s %6d\n", "expected dialogs that did not come", f.missed_dialogs);
  std::printf("  %-48s %6d\n", "silent differences (receipts)", f.silent);
  std::printf("  %-48s %6d\n", "counts above what the receipts did (receipts)", f.doubled);
}

// The p-th quantile by nearest rank (the median at 0.5); 0 without samples.
double Quantile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

void PrintWaits(const StoreDay& day, bool outage) {
  const StoreDay::Waits* waits = day.ActionWaits();
  std::set<std::string> actions;
  for (int phase = 0; phase < 2; ++phase) {
    for (const auto& [action, samples] : waits[phase]) actions.insert(action);
  }
  std::printf("The cashier's wait per action, ms: median / 99th percentile / longest (actions)\n");
  if (!outage) {
    for (const std::string& action : actions) {
      const std::vector<double>& w = waits[0].at(action);
      std::printf("  %-20s %.1f / %.1f / %.1f (%zu)\n", action.c_str(), Quantile(w, 0.5),
                  Quantile(w, 0.99), Quantile(w, 1), w.size());
    }
    return;
  }
  std::printf("  %-20s %-32s %-32s\n", "action", "during the outage", "online");
  const auto cell = [](const StoreDay::Waits& w, const std::string& action) {
    const auto it = w.find(action);
    if (it == w.end() || it->second.empty()) return std::string("-");
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f (%zu)", Quantile(it->second, 0.5),
                  Quantile(it->second, 0.99), Quantile(it->second, 1), it->second.size());
    return std::string(text);
  };
  for (const std::string& action : actions) {
    std::printf("  %-20s %-32s %-32s\n", action.c_str(), cell(waits[1], action).c_str(),
                cell(waits[0], action).c_str());
  }
}

// What the outbox holds, one line each, for what was lost or is still on its way.
void PrintOutboxEntries(const char* what, const std::vector<kl::TOutboxEntry>& entries) {
  for (const kl::TOutboxEntry& e : entries) {
    std::printf("  %s: %s %s customer %lld receipt %s attempts %d%s%s%s\n", what,
                kl::OutboxKindName(e.Kind).c_str(), e.ID.c_str(),
                static_cast<long long>(e.CustomerID), e.ReceiptSID.c_str(), e.Attempts,
                e.OutcomeUnknown ? " outcome unknown" : "", e.Refused ? ": " : "",
                e.RefusedMessage.c_str());
    std::printf("      %s\n", e.Description.c_str());
  }
}

// What outlives a killed host: the host's database, the module's outbox and kept store data,
// and the host's note of the receipts it committed.
struct CrashFolders {
  std::string database, outbox, cache, commits;
};

CrashFolders MakeCrashFolders() {
  const char* work = std::getenv("KL_BENCH_WORK_FOLDER");
  const std::filesystem::path folder =
      work != nullptr ? std::filesystem::path(work) : std::filesystem::current_path();
  CrashFolders f{(folder / "host.db").string(), (folder / "outbox").string(),
                 (folder / "cache").string(), (folder / "committed.jsonl").string()};
  std::filesystem::create_directories(f.outbox);
  std::filesystem::create_directories(f.cache);
  return f;
}

// What every host of a crash day is started with: the day's session over the folders that
// outlive it.
json CrashHostSession(const hostsim::SessionOptions& options, const CrashFolders& folders) {
  json settings = options.module_settings;
  settings["OutboxFolder"] = folders.outbox;
  settings["CacheFolder"] = folders.cache;
  return {{"module", options.module_path}, {"seed", options.seed_path},
          {"database", folders.database},  {"service", options.service_url},
          {"module_settings", settings},   {"stores", options.store_settings}};
}

// Where the kills fell and what the receipts they fell in left in the service; answers how many
// hosts died without being killed.
int PrintKills(const StoreDay& day, const bench::CrashHost& host, double rate) {
  const std::vector<StoreDay::Kill>& kills = day.Kills();
  std::printf(
      "Kills at %.3f per cashier action: %zu (%d hosts started), %d held receipts lost "
      "with a killed host\n",
      rate, kills.size(), host.Starts(), day.HeldLost());
  struct Tally {
    int saved = 0, unsaved = 0, saved_differing = 0, unsaved_differing = 0;
  };
  std::map<std::string, Tally> by_point;
  for (const StoreDay::Kill& k : kills) {
    Tally& t = by_point[k.point];
    const bool differs = day.Differing().count(k.name) != 0;
    ++(k.saved ? t.saved : t.unsaved);
    if (differs) ++(k.saved ? t.saved_differing : t.unsaved_differing);
  }
  std::printf("  %-24s %-28s %-28s\n", "killed", "saved (with a difference)",
              "not saved (with a difference)");
  for (const auto& [point, t] : by_point) {
    const std::string saved =
        std::to_string(t.saved) + " (" + std::to_string(t.saved_differing) + ")";
    const std::string unsaved =
        std::to_string(t.unsaved) + " (" + std::to_string(t.unsaved_differing) + ")";
    std::printf("  %-24s %-28s %-28s\n", point.c_str(), saved.c_str(), unsaved.c_str());
  }
  for (const StoreDay::Kill& k : kills) {
    const auto d = day.Differing().find(k.name);
    std::printf("  %s (%s, customer %lld%s): killed %s, %s, %s\n", k.name.c_str(),
                kKindNames[static_cast<int>(k.kind)], static_cast<long long>(k.customer),
                k.outage ? ", during the outage" : "", k.point.c_str(),
                k.saved ? "saved" : "not saved",
                d == day.Differing().end()
                    ? "the service as the account"
                    : (std::to_string(d->second) + " difference(s) in the service").c_str());
  }
  int without_kill = 0;
  for (const auto& differing : day.Differing()) {
    const std::string& name = differing.first;
    const bool killed = std::any_of(kills.begin(), kills.end(),
                                    [&](const StoreDay::Kill& k) { return k.name == name; });
    without_kill += killed ? 0 : 1;
  }
  std::printf("  receipts with a difference and no kill: %d\n", without_kill);
  for (const std::string& d : host.Deaths()) std::printf("  FAIL %s\n", d.c_str());
  return static_cast<int>(host.Deaths().size());
}

}  // namespace

namespace {

int RunDay(int argc, char** argv) {
  // A crash day's host: started by the day, in the day's work folder.
  if (argc == 3 && std::string(argv[1]) == bench::kCrashHostOption) {
    return bench::RunCrashHost(std::atoi(argv[2]));
  }
  // The module's log, outbox and kept copies go below the program's folder: a fresh one per run.
  if (const int code = bench::RunFromWorkFolder(argc, argv, "kl_store_day"); code >= 0) return code;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") return Usage(nullptr), 0;
    if (a == "--heap-sites" || a == "--no-debug-log") {
      (a == "--heap-sites" ? o.heap_sites : o.debug_log) = a == "--heap-sites";
      continue;
    }
    if (a == "--no-heap-count") {
      o.heap_count = false;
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
    } else if (a == "--fault-rate") {
      o.fault_rate = std::atof(v.c_str());
    } else if (a == "--outage") {
      if (std::sscanf(v.c_str(), "%d:%d", &o.outage_from, &o.outage_to) != 2) {
        return Usage("--outage takes FROM:TO");
      }
    } else if (a == "--outage-kind") {
      o.outage_kind = v;
    } else if (a == "--crash-rate") {
      o.crash_rate = std::atof(v.c_str());
      if (!(o.crash_rate >= 0 && o.crash_rate <= 1)) return Usage("--crash-rate lies in 0..1");
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (o.receipts <= 0 || o.every <= 0) return Usage("--receipts and --every must be positive");
  if (!(o.fault_rate >= 0 && o.fault_rate <= 1)) return Usage("--fault-rate lies in 0..1");
  const bool outage = o.outage_from != 0 || o.outage_to != 0;
  if (outage &&
      !(1 <= o.outage_from && o.outage_from <= o.outage_to && o.outage_to <= o.receipts)) {
    return Usage("--outage FROM:TO lies within the day's receipts, FROM first");
  }
  if (o.outage_kind != "refuse" && o.outage_kind != "stall" && o.outage_kind != "both") {
    return Usage("--outage-kind is refuse, stall or both");
  }
  // Either tells what the day may excuse; played together neither would be clear. A day with
  // kills excuses nothing: it is reconciled at closing, whatever it met.
  const bool crash = o.crash_rate >= 0;
  if (outage && o.fault_rate > 0 && !crash) {
    return Usage("--outage and --fault-rate are played apart, unless with --crash-rate");
  }

  bench::Sim sim;
  // The module keeps one address all day; the gate in front of loyalty-sim decides whether it
  // answers.
  std::unique_ptr<loyalty_sim::Gate> gate;
  if (outage) gate = std::make_unique<loyalty_sim::Gate>(sim.port());
  hostsim::SessionOptions options;
  if (o.fault_rate > 0) options.module_settings["RequestTimeoutMs"] = kFaultedTimeoutMs;
  // A crash day reads the service only at closing, when what the outbox keeps must have
  // reached it: the module looks for the service again as soon as under an outage.
  const bool short_timings = outage || (crash && o.fault_rate > 0);
  if (short_timings) {
    for (const auto& [name, ms] : kOutageTimings) options.module_settings[name] = ms;
  }
  options.module_path = o.module;
  options.seed_path = HOSTSIM_SEED;
  options.service_url =
      gate ? "http://127.0.0.1:" + std::to_string(gate->port()) + "/api/json" : sim.BaseURL();
  options.store_settings = {kStore, std::string(R"({"001": {"DebugLogging": )") +
                                        (o.debug_log ? "true" : "false") + "}}"};
  options.trace_plugin_calls = false;
  std::stringstream transcript;
  std::unique_ptr<hostsim::Session> session;
  std::unique_ptr<bench::CrashHost> crash_host;
  std::unique_ptr<bench::StoreHost> local_host;
  std::string log_path, outbox_folder;
  if (crash) {
    const CrashFolders folders = MakeCrashFolders();
    outbox_folder = folders.outbox;
    crash_host = std::make_unique<bench::CrashHost>(CrashHostSession(options, folders),
                                                    folders.commits, transcript);
    log_path = crash_host->LogFilePath();
  } else {
    session = std::make_unique<hostsim::Session>(options, transcript);
    local_host = std::make_unique<LocalHost>(*session);
    log_path = session->LogFilePath();
    outbox_folder = session->OutboxFolder();
  }
  bench::StoreHost& host = crash ? static_cast<bench::StoreHost&>(*crash_host) : *local_host;
  transcript.str("");
  if (!crash && o.heap_count && !bench::CountModuleHeap("KeltoLoyalty", o.heap_sites)) {
    std::cerr << "the module is not loaded: " << o.module << "\n";
    return 2;
  }
  const long log_start = FileSize(log_path);
  std::ofstream keep;
  if (!o.transcript.empty()) keep.open(o.transcript);
  std::vector<FaultRule> faults;
  if (o.fault_rate > 0) {
    faults = RandomFaults(o.fault_rate, o.seed, kStallMs);
    const hostsim::ServiceControl control(sim.BaseURL());
    for (const FaultRule& f : faults) control.Post("/faults", f.rule);
  }
  StoreDay day(host, transcript, o.seed, faults, sim.BaseURL(), outage, crash_host.get(),
               crash ? o.crash_rate : 0);

  // both: refused for the first half of the outage's receipts, stalled for the rest.
  const int stall_from = o.outage_kind == "stall" ? o.outage_from
                         : o.outage_kind == "both"
                             ? o.outage_from + (o.outage_to - o.outage_from + 2) / 2
                             : o.outage_to + 1;
  using Clock = std::chrono::steady_clock;
  Clock::time_point opened;
  size_t waiting_at_open = 0;
  int drained_after = -1;  // receipts after the outage until the outbox was empty
  double drained_seconds = 0;

  std::vector<MemorySample> memory;
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (int n = 1; n <= o.receipts; ++n) {
    if (outage && n == o.outage_from && n < stall_from) gate->Refuse();
    if (outage && n == stall_from && n <= o.outage_to) gate->Stall();
    if (outage && n == o.outage_from) day.SetOutage(true);
    if (!day.Play(n)) ++failed;
    if (outage && n == o.outage_to) {
      gate->Open();
      day.SetOutage(false);
      opened = Clock::now();
      waiting_at_open = kl::TOutbox(outbox_folder).Read().Waiting.size();
      std::fprintf(stderr, "the outage ends after receipt %d: %zu outbox entries waiting\n", n,
                   waiting_at_open);
    } else if (outage && n > o.outage_to && drained_after < 0 &&
               kl::TOutbox(outbox_folder).Read().Waiting.empty()) {
      drained_after = n - o.outage_to;
      drained_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    }
    if (keep) keep << transcript.str();
    transcript.str("");
    if (n % o.every == 0 || n == o.receipts) {
      // A crash day's module lives in the host's process: this one's memory tells nothing.
      if (!crash) memory.push_back(SampleMemory(n));
      std::fprintf(stderr, "%d receipts, %.0f s\n", n,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // What the outage left must reach the service before closing.
  kl::TOutboxContents outbox;
  if (outage || crash) {
    const auto deadline = Clock::now() + std::chrono::seconds(kOutboxDrainSeconds);
    for (;;) {
      outbox = kl::TOutbox(outbox_folder).Read();
      if (outbox.Waiting.empty() || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (drained_after < 0 && outbox.Waiting.empty()) {
      drained_seconds = std::chrono::duration<double>(Clock::now() - opened).count();
    }
    // A request the outbox sent last is read back only once the service has answered it.
    const hostsim::ServiceControl control(sim.BaseURL());
    for (int i = 0; i < 500 && control.Get("/counters")["requests_in_progress"].get<long>() != 0;
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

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
  // The last host closes as at the end of a day: the module unloads.
  if (crash_host) crash_host->Quit();
  const LogReport log = ReadLog(log_path, log_start, "Demo001!");
  std::printf(
      "Module log %s (debug logging %s): %ld bytes, %ld lines this run, %.1f KiB "
      "per receipt, longest line %ld bytes\n",
      log_path.c_str(), o.debug_log ? "on" : "off", log.bytes, log.lines,
      static_cast<double>(log.bytes) / 1024.0 / o.receipts, log.longest);
  for (const std::string& f : log.faults) std::printf("  FAIL log %s\n", f.c_str());

  const json dump = hostsim::ServiceControl(sim.BaseURL()).Get("/state");
  std::printf("The service against the day's account:\n");
  std::ostringstream report;
  const int unmet = day.Compare(dump, report);
  std::fputs(report.str().c_str(), stdout);
  if (outage || crash) {
    std::ostringstream receipts;
    const int differences = day.Reconcile(dump, receipts);
    std::printf(
        "Receipt by receipt, what the service holds against what each booked: %s\n",
        differences == 0 ? "the same" : (std::to_string(differences) + " differences").c_str());
    std::fputs(receipts.str().c_str(), stdout);
  }
  if (o.fault_rate > 0) {
    if (crash) day.TallyFaults();
    PrintFaults(day.Faults(), o, sim.BaseURL());
  }
  int deaths = 0;
  if (crash) {
    deaths = PrintKills(day, *crash_host, o.crash_rate);
    day.PrintDifferenceCauses();
    if (short_timings && !outage) {
      std::printf("  module timings:");
      for (const auto& [name, ms] : kOutageTimings) std::printf(" %s %d", name, ms);
      std::printf("\n");
    }
  }
  int outbox_faults = 0;
  int refusals = 0;  // an outage must not stop a sale: no save or step may be refused
  if (outage) {
    const int stalled_from = std::min(stall_from, o.outage_to + 1);
    std::printf("Outage over receipts %d to %d: %d refused, %d stalled\n", o.outage_from,
                o.outage_to, stalled_from - o.outage_from, o.outage_to + 1 - stalled_from);
    std::printf("  module timings:");
    for (const auto& [name, ms] : kOutageTimings) std::printf(" %s %d", name, ms);
    std::printf("\n  outbox entries waiting when the service came back: %zu\n", waiting_at_open);
    if (waiting_at_open == 0) {
      // Nothing to time.
    } else if (drained_after >= 0) {
      std::printf("  outbox empty after %.1f s, by the end of receipt %d after the outage\n",
                  drained_seconds, drained_after);
    } else if (outbox.Waiting.empty()) {
      std::printf("  outbox empty %.1f s after the service came back, after the day\n",
                  drained_seconds);
    }
    std::printf("  outbox at closing: %zu waiting, %zu refused, %d damaged line(s)\n",
                outbox.Waiting.size(), outbox.Refused.size(), outbox.Damaged);
    PrintOutboxEntries("FAIL still waiting", outbox.Waiting);
    PrintOutboxEntries("FAIL refused", outbox.Refused);
    outbox_faults =
        static_cast<int>(outbox.Waiting.size() + outbox.Refused.size()) + outbox.Damaged;
    const char* const phases[] = {"online", "during the outage"};
    for (int phase = 1; phase >= 0; --phase) {
      std::printf("  notices shown %s:\n", phases[phase]);
      for (const auto& [head, n] : day.PhaseNotices()[phase]) {
        std::printf("    %6d  %s\n", n, head.c_str());
      }
    }
    if (day.NoticedAfter() > 0) {
      std::printf("  receipts after the outage with a notice: %d, the last receipt %d\n",
                  day.NoticedAfter(), day.LastNoticedAfter());
    }
    // Under faults a refused save the cashier was told of is the service's doing.
    refusals = o.fault_rate > 0 ? 0 : day.Faults().refused_saves + day.Faults().cancelled_after;
    std::printf("  %s saves refused %d, receipts cancelled after a refused step %d\n",
                refusals == 0 ? "ok  " : "FAIL", day.Faults().refused_saves,
                day.Faults().cancelled_after);
  }
  if (crash && !outage) {
    std::printf("Outbox at closing: %zu waiting, %zu refused, %d damaged line(s)\n",
                outbox.Waiting.size(), outbox.Refused.size(), outbox.Damaged);
    PrintOutboxEntries("FAIL still waiting", outbox.Waiting);
    PrintOutboxEntries("FAIL refused", outbox.Refused);
    outbox_faults =
        static_cast<int>(outbox.Waiting.size() + outbox.Refused.size()) + outbox.Damaged;
  }
  PrintWaits(day, outage);
  std::printf(
      "%d receipts went wrong, %d differences with the service, %ld faulty log lines, "
      "%d outbox entries not settled, %d saves or steps refused, %d hosts died unkilled\n",
      failed, unmet, log.faulty, outbox_faults, refusals, deaths);
  return failed == 0 && unmet == 0 && log.faulty == 0 && outbox_faults == 0 && refusals == 0 &&
                 deaths == 0
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunDay(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kl_store_day: %s\n", e.what());
    return 2;
  }
}
