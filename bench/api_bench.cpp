// Figures of the service client: how fast large replies are read into records, and how many
// requests one connection carries per second against loyalty-sim on loopback.
#include <benchmark/benchmark.h>

#include <string>

#include "api/api_wrapper.h"
#include "api/customer_messages.h"
#include "api/product_messages.h"
#include "bench_sim.h"

namespace {

using kl::JsonValue;

// customerStatus of a loyal customer: 200 cards of 10 purchases, 100 offer rewards and
// 500 points transactions.
std::string LargeCustomerStatus() {
  // The tree is only a means to the text: what is returned is its compact form, which the
  // benchmark then parses anew.
  JsonValue data = JsonValue::Object();
  auto text = [](const std::string& s) { return JsonValue::String(s); };
  data.Add("customerID", JsonValue::Integer(1001));
  for (const char* name : {"kelto_customer_id", "first_name", "last_name", "email_address", "phone",
                           "address", "city", "state", "zip", "email_status", "customer_url"}) {
    data.Add(name, text(std::string(name) + " value"));
  }
  // Add hands back a reference to the value it stored, so the list is filled in place. Each such
  // reference is finished with before the next Add on the same object; keep that order when adding
  // fields.
  JsonValue& cards = data.Add("keltoCardData", JsonValue::Array());
  for (int c = 0; c < 200; ++c) {
    JsonValue card = JsonValue::Object();
    for (const char* name : {"kelto_program_id", "kelto_program_source", "kelto_program_title",
                             "kelto_program_long_description", "kelto_program_image",
                             "kelto_mfg_name", "kelto_card_id", "kelto_card_status"}) {
      card.Add(name, text(std::string(name) + std::to_string(c)));
    }
    card.Add("card_purchase_required_count", JsonValue::Integer(10));
    card.Add("card_reward_count", JsonValue::Integer(1));
    JsonValue& purchases = card.Add("cardPurchases", JsonValue::Array());
    for (int p = 0; p < 10; ++p) {
      JsonValue purchase = JsonValue::Object();
      // c * 10 + p keeps the ids apart across cards: with c = 3 and p = 4 it gives 001-7-34, and
      // the last one is 001-7-1999. The factor has to follow the inner loop's count.
      purchase.Add("imported_transaction_id", text("001-7-" + std::to_string(c * 10 + p)));
      purchase.Add("kelto_transaction_id", text("FB" + std::to_string(c * 10 + p)));
      purchase.Add("item_code", text("012345678905"));
      purchase.Add("item_description", text("Acme Dog Food 5lb"));
      purchase.Add("purchase_date", text("2024-03-05T10:30:00"));
      purchases.Push(std::move(purchase));
    }
    card.Add("cardFreeGoods", JsonValue::Array());
    cards.Push(std::move(card));
  }
  JsonValue& offers = data.Add("keltoOfferRewards", JsonValue::Array());
  for (int o = 0; o < 100; ++o) {
    JsonValue reward = JsonValue::Object();
    reward.Add("offer_title", text("Offer " + std::to_string(o)));
    reward.Add("offer_reward_id", text("RW" + std::to_string(o)));
    reward.Add("rebate_amount", JsonValue::Number("1.50"));
    reward.Add("offer_expires", text("2024-04-04"));
    offers.Push(std::move(reward));
  }
  JsonValue& points = data.Add("keltoPointsTransactions", JsonValue::Array());
  for (int t = 0; t < 500; ++t) {
    JsonValue tx = JsonValue::Object();
    tx.Add("kelto_points_transaction_id", text("PT" + std::to_string(t)));
    tx.Add("pointsDescription", text("Points per dollar"));
    tx.Add("pointsDate", text("2024-03-05"));
    tx.Add("pointsQty", JsonValue::Number("12"));
    tx.Add("totalPoints", JsonValue::Number("12"));
    points.Push(std::move(tx));
  }
  data.Add("keltoPointsBalance", JsonValue::Number("6000"));
  return data.Compact();
}

// Builds a bare array of 50,000 items, each holding one program. Manufacturer ids repeat every 50
// items (i = 123 gives M23), while item ids and codes are all distinct, the codes running from
// 100000000000 to 100000049999.
std::string LargeEligiblePurchaseItems() {
  JsonValue items = JsonValue::Array();
  for (int i = 0; i < 50000; ++i) {
    JsonValue item = JsonValue::Object();
    item.Add("kelto_mfg_id", JsonValue::String("M" + std::to_string(i % 50)));
    item.Add("kelto_mfg_name", JsonValue::String("Manufacturer"));
    item.Add("kelto_item_id", JsonValue::String("I" + std::to_string(i)));
    item.Add("item_code", JsonValue::String(std::to_string(100000000000LL + i)));
    item.Add("item_description", JsonValue::String("Item " + std::to_string(i)));
    JsonValue program = JsonValue::Object();
    program.Add("kelto_mfg_program_id", JsonValue::String("FB1"));
    program.Add("kelto_mfg_program_title", JsonValue::String("Club"));
    program.Add("kelto_mfg_program_type", JsonValue::String("frequent_buyer"));
    program.Add("program_start_date", JsonValue::String("2024-01-01"));
    program.Add("rebate_amount", JsonValue::Number("0.00"));
    // Add returns the array just stored, so the program goes straight into it without a second
    // lookup.
    item.Add("available_programs", JsonValue::Array()).Push(std::move(program));
    items.Push(std::move(item));
  }
  return items.Compact();
}

// As the facade reads a reply: a parser of a long list takes its elements as they are read.
template <typename Parser>
void ParseAndLoad(benchmark::State& state, const std::string& text) {
  // One parser serves all iterations, so each pass loads into an object that has already been
  // used, not into a fresh one.
  Parser parser;
  // The reply is put together before the loop, which leaves only parsing and loading in the
  // measured time.
  const std::string reply = R"({"kelto_status":100,"returnData":)" + text + "}";
  for (auto _ : state) {
    auto value = parser.ReadsElementsAsTheyCome()
                     ? kl::ParseJsonStreamingMember(reply, "returnData", parser)
                     : kl::ParseJson(reply);
    // A reply that did not parse gives a null data pointer, so it ends in the same error as a
    // reply that parsed but could not be loaded.
    const kl::JsonValue* data = value ? value->Find("returnData") : nullptr;
    if (data == nullptr || !parser.Load(*data)) state.SkipWithError("load failed");
    // Keeps the optimizer from dropping work whose result is not read afterwards.
    benchmark::DoNotOptimize(parser);
  }
  // Both figures count the payload alone, without the short wrapper around it. The counter uses
  // decimal megabytes: 2,500,000 bytes show as 2.5.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["reply_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_CustomerStatusParseAndLoad(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static builds the text on the first call only.
  static const std::string text = LargeCustomerStatus();
  ParseAndLoad<kl::TCustomerStatusReturnData>(state, text);
}
BENCHMARK(BM_CustomerStatusParseAndLoad)->Unit(benchmark::kMillisecond);

void BM_EligiblePurchaseItemsParseAndLoad(benchmark::State& state) {
  static const std::string text = LargeEligiblePurchaseItems();
  ParseAndLoad<kl::TEligiblePurchaseItemsReturnData>(state, text);
}
BENCHMARK(BM_EligiblePurchaseItemsParseAndLoad)->Unit(benchmark::kMillisecond);

void BM_RequestsOnOneConnection(benchmark::State& state) {
  // The simulator, the settings and the wrapper are set up outside the timed loop. They are
  // destroyed in reverse order, so the wrapper goes while its settings and the service still
  // exist.
  bench::Sim sim;
  kl::TKeltoAPISettings settings;
  settings.APIBaseURL = sim.BaseURL();
  settings.ClientID = "KELTO-RPRO9-DEMO";
  settings.Username = "store001";
  settings.Password = "Demo001!";
  kl::TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&settings);
  auto* offers = wrapper.KeltoOffersAPI();
  for (auto _ : state) {
    if (!offers->LoadMFGProgramDetailsLite("OF-REB")) state.SkipWithError("request failed");
  }
  // Each call counts as one item, which makes the reported items per second the request rate.
  state.SetItemsProcessed(state.iterations());
}
// Most of a request is spent waiting on the socket, which CPU time would leave out, so the rate is
// based on wall time.
BENCHMARK(BM_RequestsOnOneConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
