// The receipt's event hub: who is called for which event, and who is not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "receipt/receipt_comm.h"

namespace kl {
namespace {

using Log = std::vector<std::string>;

// One broadcast event of the hub, reached the same way whatever its argument.
struct Broadcast {
  // Also the text the subscribers log, so it must differ from event to event for a mix-up to show.
  const char* name;
  // The callback takes no argument here; Status() wraps it for the events that pass a
  // TKeltoStatus, which lets one set of cases run on both kinds.
  std::function<void(TKeltoLoyaltyReceiptComm&, TNotifyOwner, std::function<void()>)> notify;
  std::function<void(TKeltoLoyaltyReceiptComm&, TNotifyOwner)> unnotify;
  // The owner given here is the one raising the event, which the hub leaves out of the dispatch;
  // null leaves nobody out.
  std::function<void(TKeltoLoyaltyReceiptComm&, TNotifyOwner)> raise;
};

// Binds one event's three hub methods behind the common form of Broadcast. The member pointers are
// captured by value, so the result can outlive this call. Procedure events share these signatures,
// and unnotify and raise even have the same type, so a swapped or foreign method compiles and
// shows up only when a test runs.
Broadcast Procedure(const char* name,
                    void (TKeltoLoyaltyReceiptComm::*notify)(TNotifyOwner,
                                                             TProcedureOfObjectCallback),
                    void (TKeltoLoyaltyReceiptComm::*unnotify)(TNotifyOwner),
                    void (TKeltoLoyaltyReceiptComm::*raise)(TNotifyOwner)) {
  return {name,
          [notify](TKeltoLoyaltyReceiptComm& hub, TNotifyOwner owner, std::function<void()> cb) {
            (hub.*notify)(owner, cb);
          },
          [unnotify](TKeltoLoyaltyReceiptComm& hub, TNotifyOwner owner) { (hub.*unnotify)(owner); },
          [raise](TKeltoLoyaltyReceiptComm& hub, TNotifyOwner caller) { (hub.*raise)(caller); }};
}

// Does the same for events that hand over a status. The wrapped callback drops the status, since
// the shared cases check who is called and not what arrives; that is left to the test of the
// status events, which uses CustomerChange.
Broadcast Status(const char* name,
                 void (TKeltoLoyaltyReceiptComm::*notify)(TNotifyOwner, TKeltoStatusCallback),
                 void (TKeltoLoyaltyReceiptComm::*unnotify)(TNotifyOwner),
                 void (TKeltoLoyaltyReceiptComm::*raise)(TNotifyOwner, TKeltoStatus&)) {
  return {name,
          [notify](TKeltoLoyaltyReceiptComm& hub, TNotifyOwner owner, std::function<void()> cb) {
            (hub.*notify)(owner, [cb](TKeltoStatus&) { cb(); });
          },
          [unnotify](TKeltoLoyaltyReceiptComm& hub, TNotifyOwner owner) { (hub.*unnotify)(owner); },
          [raise](TKeltoLoyaltyReceiptComm& hub, TNotifyOwner caller) {
            TKeltoStatus status;
            (hub.*raise)(caller, status);
          }};
}

// An event listed here runs through EachBroadcastReachesItsOwnSubscribersOnly and the whole case
// table of BroadcastRegistrationCallerAndOrder, so a new broadcast event needs just one entry.
std::vector<Broadcast> AllBroadcasts() {
  using C = TKeltoLoyaltyReceiptComm;
  return {
      Procedure("AddPurchase", &C::NotifyOnAddPurchase, &C::UnnotifyOnAddPurchase,
                &C::DoOnAddPurchase),
      Status("CustomerChange", &C::NotifyOnCustomerChange, &C::UnnotifyOnCustomerChange,
             &C::DoOnCustomerChange),
      Status("CustomerInfoChange", &C::NotifyOnCustomerInfoChange, &C::UnnotifyOnCustomerInfoChange,
             &C::DoOnCustomerInfoChange),
      Procedure("ReceiptClear", &C::NotifyOnReceiptClear, &C::UnnotifyOnReceiptClear,
                &C::DoOnReceiptClear),
      Procedure("SuspendedPunchesAndClaimsChange", &C::NotifyOnSuspendedPunchesAndClaimsChange,
                &C::UnnotifyOnSuspendedPunchesAndClaimsChange,
                &C::DoOnSuspendedPunchesAndClaimsChange),
  };
}

// Three windows and plug-ins of one receipt; only their addresses matter to the hub.
struct Owners {
  int menu = 0, item_update = 0, fly_out = 0;
};

// One owner subscribes to all the events of one hub before the first is raised. Were AddPurchase
// and ReceiptClear to share a list, the second registration would be ignored and raising
// ReceiptClear would log AddPurchase. The callbacks hold references into events, so that vector
// must stay alive and unchanged during the raises.
TEST(ReceiptCommTest, EachBroadcastReachesItsOwnSubscribersOnly) {
  const auto events = AllBroadcasts();
  TKeltoLoyaltyReceiptComm hub;
  Owners owners;
  Log log;
  for (const Broadcast& e : events) {
    e.notify(hub, &owners.menu, [&log, &e] { log.push_back(e.name); });
  }
  for (const Broadcast& e : events) {
    log.clear();
    e.raise(hub, nullptr);
    EXPECT_EQ(log, Log{e.name});
  }
}

TEST(ReceiptCommTest, BroadcastRegistrationCallerAndOrder) {
  struct Case {
    const char* what;
    std::function<void(const Broadcast&, TKeltoLoyaltyReceiptComm&, Owners&, Log&)> act;
    Log called;
  };
  auto subscribe = [](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, int* owner, Log& log,
                      const char* name) {
    e.notify(hub, owner, [&log, name] { log.push_back(name); });
  };
  const Case cases[] = {
      {"the first registration of an owner wins",
       [&](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, Owners& o, Log& log) {
         subscribe(e, hub, &o.menu, log, "menu-first");
         // Same owner, second callback: the hub keeps the first one and drops this one, so an
         // owner cannot replace its callback without unregistering first.
         subscribe(e, hub, &o.menu, log, "menu-second");
         e.raise(hub, nullptr);
       },
       {"menu-first"}},
      {"one unregistration removes an owner registered twice",
       [&](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, Owners& o, Log& log) {
         subscribe(e, hub, &o.menu, log, "menu");
         subscribe(e, hub, &o.menu, log, "menu");
         subscribe(e, hub, &o.fly_out, log, "fly-out");
         // The double registration made one entry, so one call removes it; a hub that counted
         // registrations would still log menu.
         e.unnotify(hub, &o.menu);
         e.raise(hub, nullptr);
       },
       {"fly-out"}},
      {"the raiser is not called back, the others are, in registration order",
       [&](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, Owners& o, Log& log) {
         // Registered in another order than the members of Owners, so a hub that sorted by address
         // would call item-update before fly-out and fail.
         subscribe(e, hub, &o.fly_out, log, "fly-out");
         subscribe(e, hub, &o.menu, log, "menu");
         subscribe(e, hub, &o.item_update, log, "item-update");
         e.raise(hub, &o.menu);
       },
       {"fly-out", "item-update"}},
      {"a nil caller reaches everybody",
       [&](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, Owners& o, Log& log) {
         subscribe(e, hub, &o.menu, log, "menu");
         subscribe(e, hub, &o.item_update, log, "item-update");
         e.raise(hub, nullptr);
       },
       {"menu", "item-update"}},
      {"a raiser that is no subscriber reaches everybody",
       [&](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, Owners& o, Log& log) {
         subscribe(e, hub, &o.menu, log, "menu");
         e.raise(hub, &o.fly_out);
       },
       {"menu"}},
      {"unregistering an owner that never registered changes nothing",
       [&](const Broadcast& e, TKeltoLoyaltyReceiptComm& hub, Owners& o, Log& log) {
         subscribe(e, hub, &o.menu, log, "menu");
         e.unnotify(hub, &o.fly_out);
         e.raise(hub, nullptr);
       },
       {"menu"}},
  };
  // Five events by six cases give 30 runs, each with a new hub, owners and log, so no registration
  // carries over.
  for (const Broadcast& e : AllBroadcasts()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.what);
      TKeltoLoyaltyReceiptComm hub;
      Owners owners;
      Log log;
      c.act(e, hub, owners, log);
      EXPECT_EQ(log, c.called);
    }
  }
}

// Subscribers that change the subscriptions from inside a dispatch: everybody registered when
// the event was raised and still registered at their turn is called, nobody else.
TEST(ReceiptCommTest, SubscriptionsChangedDuringADispatch) {
  TKeltoLoyaltyReceiptComm hub;
  Owners o;
  Log log;
  int late = 0;
  // The menu unbinds itself from the receipt when the receipt is cleared.
  hub.NotifyOnReceiptClear(&o.menu, [&] {
    log.push_back("menu");
    // Removes the entry that is being called, so the hub's walk over its subscribers must survive
    // losing the current one; item-update still has to get its turn.
    hub.UnnotifyOnReceiptClear(&o.menu);
  });
  hub.NotifyOnReceiptClear(&o.item_update, [&] {
    log.push_back("item-update");
    // fly-out was registered when the event was raised but is gone before its turn, so it is not
    // called in this round.
    hub.UnnotifyOnReceiptClear(&o.fly_out);
    // Added during the dispatch, late waits for the next raise. In the second round this line runs
    // again and is ignored because late is already registered.
    hub.NotifyOnReceiptClear(&late, [&] { log.push_back("late"); });
  });
  hub.NotifyOnReceiptClear(&o.fly_out, [&] { log.push_back("fly-out"); });

  hub.DoOnReceiptClear(nullptr);
  EXPECT_EQ(log, (Log{"menu", "item-update"}));
  // Three at the start, less menu and fly-out, plus late, makes two.
  EXPECT_EQ(hub.ReceiptClearNotifies().Count(), 2);

  log.clear();
  hub.DoOnReceiptClear(nullptr);
  EXPECT_EQ(log, (Log{"item-update", "late"}));
}

TEST(ReceiptCommTest, StatusEventsHandEverySubscriberTheRaisersStatus) {
  TKeltoLoyaltyReceiptComm hub;
  Owners o;
  std::vector<const TKeltoStatus*> seen;
  std::vector<std::string> messages;
  for (int* owner : {&o.menu, &o.fly_out}) {
    hub.NotifyOnCustomerChange(owner, [&](TKeltoStatus& s) {
      seen.push_back(&s);
      messages.push_back(s.ErrorMsg);
    });
  }
  TKeltoStatus status;
  status.SetErrorValues("LoadFromKelto", "Receipt manager not initialized.");
  hub.DoOnCustomerChange(nullptr, status);
  // Comparing addresses proves that both subscribers get the raiser's own object and not a copy,
  // so what one writes into it the next one can read.
  EXPECT_EQ(seen, (std::vector<const TKeltoStatus*>{&status, &status}));
  EXPECT_EQ(messages,
            (Log{"Receipt manager not initialized.", "Receipt manager not initialized."}));
}

// Directed events carry a reward or the slots only as a pointer the hub passes on; a distinct
// address per event shows which one arrived.
struct Directed {
  const char* name;
  bool carries_arg;
  std::function<void(TKeltoLoyaltyReceiptComm&, std::function<void(const void*)>)> notify;
  std::function<void(TKeltoLoyaltyReceiptComm&)> unnotify;
  std::function<void(TKeltoLoyaltyReceiptComm&, const void*)> raise;
};

// Arg is deduced from the notify and raise methods, which must agree on it. Two events with the
// same Arg have equal signatures, though, so the compiler cannot tell them apart; the names and
// markers in DirectedEventsHaveOneHandlerAtATime do.
template <class Arg>
Directed WithArg(const char* name,
                 void (TKeltoLoyaltyReceiptComm::*notify)(std::function<void(Arg*)>),
                 void (TKeltoLoyaltyReceiptComm::*unnotify)(),
                 void (TKeltoLoyaltyReceiptComm::*raise)(Arg*)) {
  return {name, true,
          [notify](TKeltoLoyaltyReceiptComm& hub, std::function<void(const void*)> cb) {
            (hub.*notify)([cb](Arg* arg) { cb(arg); });
          },
          [unnotify](TKeltoLoyaltyReceiptComm& hub) { (hub.*unnotify)(); },
          [raise](TKeltoLoyaltyReceiptComm& hub, const void* arg) {
            // Never dereferenced: the hub only passes the pointer on.
            (hub.*raise)(static_cast<Arg*>(const_cast<void*>(arg)));
          }};
}

// Passes null to the callback in place of an argument and ignores the one given to raise. Here
// unnotify and raise have the same type, so their order in the call matters and the compiler will
// not catch a swap.
Directed WithoutArg(const char* name,
                    void (TKeltoLoyaltyReceiptComm::*notify)(TProcedureOfObjectCallback),
                    void (TKeltoLoyaltyReceiptComm::*unnotify)(),
                    void (TKeltoLoyaltyReceiptComm::*raise)()) {
  return {name, false,
          [notify](TKeltoLoyaltyReceiptComm& hub, std::function<void(const void*)> cb) {
            (hub.*notify)([cb] { cb(nullptr); });
          },
          [unnotify](TKeltoLoyaltyReceiptComm& hub) { (hub.*unnotify)(); },
          [raise](TKeltoLoyaltyReceiptComm& hub, const void*) { (hub.*raise)(); }};
}

std::vector<Directed> AllDirected() {
  using C = TKeltoLoyaltyReceiptComm;
  return {
      WithArg("ClaimFreqBuyerRewardOnReceipt", &C::NotifyOnClaimFreqBuyerRewardOnReceipt,
              &C::UnnotifyOnClaimFreqBuyerRewardOnReceipt, &C::DoOnClaimFreqBuyerRewardOnReceipt),
      WithArg("UnclaimFreqBuyerRewardOnReceipt", &C::NotifyOnUnclaimFreqBuyerRewardOnReceipt,
              &C::UnnotifyOnUnclaimFreqBuyerRewardOnReceipt,
              &C::DoOnUnclaimFreqBuyerRewardOnReceipt),
      WithArg("ClaimOffersRewardOnReceipt", &C::NotifyOnClaimOffersRewardOnReceipt,
              &C::UnnotifyOnClaimOffersRewardOnReceipt, &C::DoOnClaimOffersRewardOnReceipt),
      WithArg("UnclaimOffersRewardOnReceipt", &C::NotifyOnUnclaimOffersRewardOnReceipt,
              &C::UnnotifyOnUnclaimOffersRewardOnReceipt, &C::DoOnUnclaimOffersRewardOnReceipt),
      WithArg("ClaimPointsRewardOnReceipt", &C::NotifyOnClaimPointsRewardOnReceipt,
              &C::UnnotifyOnClaimPointsRewardOnReceipt, &C::DoOnClaimPointsRewardOnReceipt),
      WithArg("UnclaimPointsRewardOnReceipt", &C::NotifyOnUnclaimPointsRewardOnReceipt,
              &C::UnnotifyOnUnclaimPointsRewardOnReceipt, &C::DoOnUnclaimPointsRewardOnReceipt),
      WithoutArg("AfterItemRemove", &C::NotifyOnAfterItemRemove, &C::UnnotifyOnAfterItemRemove,
                 &C::DoOnAfterItemRemove),
      WithoutArg("ProcessReceiptLines", &C::NotifyOnProcessReceiptLines,
                 &C::UnnotifyOnProcessReceiptLines, &C::DoOnProcessReceiptLines),
      WithArg("PromptUserToClaimOrRejectRewards", &C::NotifyOnPromptUserToClaimOrRejectRewards,
              &C::UnnotifyOnPromptUserToClaimOrRejectRewards,
              &C::DoOnPromptUserToClaimOrRejectRewards),
      WithoutArg("ClearClaimsFromReceipt", &C::NotifyOnClearClaimsFromReceipt,
                 &C::UnnotifyOnClearClaimsFromReceipt, &C::DoOnClearClaimsFromReceipt),
      WithoutArg("HandleClaimsRemovedByRetailPro", &C::NotifyOnHandleClaimsRemovedByRetailPro,
                 &C::UnnotifyOnHandleClaimsRemovedByRetailPro,
                 &C::DoOnHandleClaimsRemovedByRetailPro),
  };
}

TEST(ReceiptCommTest, DirectedEventsHaveOneHandlerAtATime) {
  const auto events = AllDirected();
  // Sized once and not changed afterwards, so the address of each element stays valid and marks
  // one event.
  std::vector<int> markers(events.size());
  TKeltoLoyaltyReceiptComm hub;
  Log log;
  const void* arrived = nullptr;
  // Raising without a handler does nothing.
  for (size_t i = 0; i < events.size(); ++i) events[i].raise(hub, &markers[i]);

  for (const Directed& e : events) {
    // Registering again replaces the handler, the reverse of the broadcast rule where the first
    // registration of an owner wins.
    e.notify(hub, [&log, &e](const void*) { log.push_back(std::string("replaced ") + e.name); });
    e.notify(hub, [&log, &arrived, &e](const void* arg) {
      log.push_back(e.name);
      arrived = arg;
    });
  }
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(events[i].name);
    log.clear();
    // Reset so that a pointer left by the event before cannot be taken for this one's.
    arrived = nullptr;
    events[i].raise(hub, &markers[i]);
    EXPECT_EQ(log, Log{events[i].name}) << "the second handler, of this event only";
    EXPECT_EQ(arrived, events[i].carries_arg ? &markers[i] : nullptr);

    // Later events are still registered at this point; their turns in the loop show that clearing
    // one handler leaves the others in place.
    events[i].unnotify(hub);
    log.clear();
    events[i].raise(hub, &markers[i]);
    EXPECT_TRUE(log.empty()) << "after Unnotify the event does nothing";
  }
}

TEST(ReceiptCommTest, DirectedHandlerMayClearItselfWhileRunning) {
  TKeltoLoyaltyReceiptComm hub;
  int runs = 0;
  hub.NotifyOnProcessReceiptLines([&] {
    ++runs;
    hub.UnnotifyOnProcessReceiptLines();
    // Reads runs through the closure after its registration is gone, so the hub must keep the
    // running handler alive until it returns, for example by calling a copy.
    EXPECT_EQ(runs, 1);
  });
  hub.DoOnProcessReceiptLines();
  hub.DoOnProcessReceiptLines();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kl
