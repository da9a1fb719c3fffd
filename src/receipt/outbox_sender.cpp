#include "receipt/outbox_sender.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/forever.h"
#include "api/api_wrapper.h"
#include "api/service_reachability.h"
#include "api/status_codes.h"
#include "receipt/outbox_stores.h"
#include "receipt/points_evidence.h"
#include "receipt/purchasable_items.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/service_contact.h"
#include "foundation/date_time.h"
#include "platform/locked_file.h"
#include "platform/stop_signal.h"
#include "platform/whole_file.h"

namespace kl {
namespace {

constexpr int kStatusSuccess = 100;

bool SameConnection(const TKeltoAPISettings& a, const TKeltoAPISettings& b) {
  return a.APIBaseURL == b.APIBaseURL && a.ClientID == b.ClientID && a.Username == b.Username &&
         a.Password == b.Password && a.CABundle == b.CABundle && a.Timeout == b.Timeout &&
         a.ConnectTimeout == b.ConnectTimeout;
}

bool SameUPCs(const TKeltoLoyaltySettings& a, const TKeltoLoyaltySettings& b) {
  return a.RProItemUPCLength == b.RProItemUPCLength &&
         a.RProItemUPCPrependZeros == b.RProItemUPCPrependZeros &&
         a.RProItemUPCCutLeadingZero == b.RProItemUPCCutLeadingZero;
}

}  // namespace

// A store's own connection, token and catalogue for the outbox, apart from the receipts'.
struct TOutboxSender::TStoreLink {
  explicit TStoreLink(const TKeltoLoyaltySettings& S)
      : StoreSettings(S), Settings(APISettingsFrom(S)) {
    Wrapper.Initialize(&Settings);
    Catalogue.Initialize(StoreSettings, &FreqBuyerPrograms, &OffersPrograms);
  }
  TKeltoLoyaltySettings StoreSettings;
  TKeltoAPISettings Settings;
  TKeltoLoyaltyAPIWrapper Wrapper;
  // Declared before the catalogue, whose items refer to them.
  TKeltoFBPIPrograms FreqBuyerPrograms;
  TKeltoOffersPIPrograms OffersPrograms;
  TKeltoPurchasableItems Catalogue;
};

// A send that failed for another reason than the network is tried again as an unreachable
// service is checked again.
TOutboxSender::TOutboxSender()
    : FFirstRetry(ModuleSettings().OutageFirstCheckMs),
      FLastRetry(ModuleSettings().OutageLastCheckMs) {
  FListener = TServiceReachability::Instance().AddListener([this](const std::string&) { Wake(); });
}

TOutboxSender::~TOutboxSender() { TServiceReachability::Instance().RemoveListener(FListener); }

TOutboxSender& TOutboxSender::Instance() {
  // Never destroyed: the module's shutdown stops it, and other statics may still wake it.
  static auto* sender = NewForever<TOutboxSender>();
  return *sender;
}

void TOutboxSender::KnowStore(const std::string& Store, const TKeltoLoyaltySettings& Settings) {
  {
    MutexLock lock(FMutex);
    std::shared_ptr<TStoreLink>& link = FStores[Store];
    if (link && SameConnection(link->Settings, APISettingsFrom(Settings)) &&
        SameUPCs(link->StoreSettings, Settings)) {
      return;
    }
    link = std::make_shared<TStoreLink>(Settings);
  }
  Wake();
}

void TOutboxSender::Wake() {
  FSends.PostKeyed(
      "pass", [this] { Pass(); }, std::chrono::milliseconds(0));
}

std::vector<std::string> TOutboxSender::StoresToLoad() {
  bool start = false;
  std::set<std::string> candidates;
  {
    MutexLock lock(FMutex);
    start = !FStarted;
    FStarted = true;
    candidates = FWanted;
  }
  if (start) {
    Wake();
    // The file is a few lines, read once per process.
    const std::set<std::string> listed = ReadOutboxStores(OutboxStoresPath(WorkstationOutbox()));
    candidates.insert(listed.begin(), listed.end());
  }
  std::vector<std::string> stores;
  MutexLock lock(FMutex);
  for (const std::string& store : candidates) {
    if (FStores.count(store) != 0 || !FHandedOver.insert(store).second) continue;
    stores.push_back(store);
  }
  return stores;
}

void TOutboxSender::LoadAgain(const std::string& Store) {
  MutexLock lock(FMutex);
  FHandedOver.erase(Store);
}

void TOutboxSender::SetRetryDelays(std::chrono::milliseconds First,
                                   std::chrono::milliseconds Last) {
  MutexLock lock(FMutex);
  FFirstRetry = First;
  FLastRetry = std::max(First, Last);
}

void TOutboxSender::Stop(BackgroundSequence::Clock::time_point Deadline) { FSends.Stop(Deadline); }

void TOutboxSender::Reset() {
  FSends.Stop(BackgroundSequence::Clock::now() + std::chrono::seconds(1));
  MutexLock lock(FMutex);
  FStores.clear();
  FRetry = std::chrono::milliseconds(0);
  FStarted = false;
  FWanted.clear();
  FHandedOver.clear();
  FStoresInFile.reset();
}

void TOutboxSender::Pass() {
  TStores stores;
  {
    MutexLock lock(FMutex);
    stores = FStores;
  }
  const bool done = DrainOnce(stores);
  if (CurrentWorkStopped()) return;
  std::chrono::milliseconds retry{0};
  {
    MutexLock lock(FMutex);
    FRetry = done ? std::chrono::milliseconds(0)
                  : std::min(FRetry.count() == 0 ? FFirstRetry : FRetry * 2, FLastRetry);
    retry = FRetry;
  }
  if (!done)
    FSends.PostKeyed(
        "pass", [this] { Pass(); }, retry);
}

bool TOutboxSender::DrainOnce(const TStores& Stores) {
  TOutbox& outbox = WorkstationOutbox();
  LockedFile drain;
  // Another process of the workstation drains: try again later.
  if (drain.TryOpen(outbox.DrainLockPath()) != 0) return false;
  const TOutboxContents contents = outbox.Read();
  if (!contents.ReadError.empty()) return true;
  std::set<std::string> live;
  for (const auto* list : {&contents.Waiting, &contents.Refused}) {
    for (const TOutboxEntry& e : *list) live.insert(e.ID);
  }
  ForgetPointsBaselines(outbox.Folder(), live);
  // Named before anything is sent, so that a process started after a crash knows them too.
  std::set<std::string> waiting;
  for (const TOutboxEntry& entry : contents.Waiting) waiting.insert(entry.Store);
  NoteWaitingStores(outbox, waiting, Stores);
  waiting.clear();
  // A store that cannot be reached holds its entries; a customer whose entry must wait holds
  // only her own later ones, which may rest on it (a take-back on its purchase, a redemption on
  // the points it earns), never another customer's.
  std::set<std::string> stores_held;
  std::set<TCustomerQueue> customers_held;
  bool done = true;
  for (const TOutboxEntry& entry : contents.Waiting) {
    if (CurrentWorkStopped()) return true;
    const TCustomerQueue queue{entry.Store, entry.CustomerID};
    if (stores_held.count(entry.Store) != 0 || customers_held.count(queue) != 0) {
      waiting.insert(entry.Store);
      continue;
    }
    const auto found = Stores.find(entry.Store);
    TStoreLink* link = found == Stores.end() || found->second->Settings.APIBaseURL != entry.BaseURL
                           ? nullptr
                           : found->second.get();
    // Not known yet (its settings not loaded), or not reachable: the store's entries keep their
    // order and wait for its settings or the check that finds the service back.
    if (link == nullptr || TServiceReachability::Instance().IsUnreachable(entry.BaseURL)) {
      stores_held.insert(entry.Store);
      waiting.insert(entry.Store);
      continue;
    }
    std::string message;
    switch (SendCaught(outbox, entry, *link, message)) {
      case TResult::Settled:
        // Unrecorded, it would be sent again: what rests on it waits with it.
        if (outbox.MarkSettled(entry.ID) != 0) {
          customers_held.insert(queue);
          waiting.insert(entry.Store);
          done = false;
          break;
        }
        RecordServiceContact(entry.Store, UnixNow());
        OutboxLog("sent " + entry.ID + " (" + entry.Description + ")");
        break;
      case TResult::Refused:
        outbox.MarkRefused(entry.ID, message);
        break;
      case TResult::NeedsLook:
        outbox.MarkNeedsLook(entry.ID, message);
        OutboxLog(entry.ID + " needs a look: " + message);
        break;
      case TResult::Later:
        OutboxLog("could not send " + entry.ID + " yet: " + message);
        waiting.insert(entry.Store);
        if (TServiceReachability::Instance().IsUnreachable(entry.BaseURL)) {
          stores_held.insert(entry.Store);
        } else {
          customers_held.insert(queue);
          done = false;
        }
        break;
    }
  }
  NoteWaitingStores(outbox, waiting, Stores);
  return done;
}

void TOutboxSender::NoteWaitingStores(const TOutbox& Outbox, const std::set<std::string>& Waiting,
                                      const TStores& Stores) {
  const std::set<std::string>& waiting = Waiting;
  std::set<std::string> wanted;
  for (const std::string& store : waiting) {
    if (Stores.count(store) == 0) wanted.insert(store);
  }
  const std::string path = OutboxStoresPath(Outbox);
  if (!FStoresInFile || FStoresInFile->first != path) {
    FStoresInFile.emplace(path, ReadOutboxStores(path));
  }
  if (FStoresInFile->second != waiting && ReplaceWholeFile(path, OutboxStoresText(waiting))) {
    FStoresInFile->second = waiting;
  }
  MutexLock lock(FMutex);
  FWanted = std::move(wanted);
}

// Whatever a send raises (settings that cannot sign in, say) keeps the entry waiting: it is
// logged with the entry and tried again at the next pass, and never ends the host.
TOutboxSender::TResult TOutboxSender::SendCaught(TOutbox& Outbox, const TOutboxEntry& Entry,
                                                 TStoreLink& Link, std::string& Message) {
  try {
    return Send(Outbox, Entry, Link, Message);
  } catch (const std::exception& e) {
    Message = std::string("the send stopped with an error: ") + e.what();
  } catch (...) {
    Message = "the send stopped with an unknown error";
  }
  return TResult::Later;
}

namespace {

// What a failed request means for its entry: not settled yet, or refused for good.
template <class TEndpoint>
auto Classify(const TEndpoint& Endpoint, std::string& Message) {
  Message = Endpoint.LastError();
  return SendAgainLater(Endpoint.LastMainAPIStatus());
}

template <class TElements>
bool ElementsSettled(const TElements& Elements, std::string& Message) {
  for (const auto& element : Elements) {
    const int status = element.TransactionStatus;
    if (status != kStatusSuccess && status != kStatusTransactionExists) {
      Message = element.TransactionStatusMessage;
      return false;
    }
  }
  return true;
}

// A take-back is done when the service holds nothing under the identifier any more: taken back
// now, or "transactionID Does not Exist" (never arrived, or taken back by an earlier attempt).
template <class TEndpoint, class TElements>
TOutboxSender::TResult TakenBack(bool Done, const TEndpoint& Endpoint, const TElements& Elements,
                                 std::string& Message) {
  if (!Done) {
    if (Endpoint.LastKeltoStatus() == kStatusTransactionMissing)
      return TOutboxSender::TResult::Settled;
    return Classify(Endpoint, Message) ? TOutboxSender::TResult::Later
                                       : TOutboxSender::TResult::Refused;
  }
  for (const auto& element : Elements) {
    if (element.TransactionStatus != kStatusSuccess &&
        element.TransactionStatus != kStatusTransactionMissing) {
      Message = element.TransactionStatusMessage;
      return TOutboxSender::TResult::Refused;
    }
  }
  return TOutboxSender::TResult::Settled;
}

// An attempt goes out only once it is on the disk: one that went out unrecorded would, after a
// crash, be sent again as if it never had.
bool Attempted(TOutbox& Outbox, const TOutboxEntry& Entry, std::string& Message) {
  if (Outbox.MarkAttempt(Entry.ID, std::nullopt) == 0) return true;
  Message = "the attempt could not be recorded in the outbox (busy, or it cannot be written)";
  return false;
}

}  // namespace

TOutboxSender::TResult TOutboxSender::Send(TOutbox& Outbox, const TOutboxEntry& Entry,
                                           TStoreLink& Link, std::string& Message) {
  const auto failed = [&Message](const auto& endpoint) {
    return Classify(endpoint, Message) ? TResult::Later : TResult::Refused;
  };
  TKeltoLoyaltyAPIWrapper& api = Link.Wrapper;
  switch (Entry.Kind) {
    case TOutboxKind::FreqBuyerPurchase: {
      TKeltoLoyaltyAPIFrequentBuyer& fb = *api.KeltoFreqBuyerAPI();
      if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
      if (!fb.AddTransaction(Entry.CustomerID, Entry.Qty, Entry.POSTransID, Entry.ItemCode)) {
        return failed(fb);
      }
      return ElementsSettled(fb.TransactionsArray(), Message) ? TResult::Settled : TResult::Refused;
    }
    case TOutboxKind::OffersPurchase: {
      TKeltoLoyaltyAPIOffers& offers = *api.KeltoOffersAPI();
      if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
      if (!offers.AddOfferTransaction(Entry.CustomerID, 1, Entry.POSTransID, Entry.ItemCode,
                                      Entry.ProgramID)) {
        return failed(offers);
      }
      return ElementsSettled(offers.OfferTransactionsArray(), Message) ? TResult::Settled
                                                                       : TResult::Refused;
    }
    case TOutboxKind::FreqBuyerRedemption: {
      TKeltoLoyaltyAPIFrequentBuyer& fb = *api.KeltoFreqBuyerAPI();
      if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
      if (fb.AddRedemption(Entry.CustomerID, Entry.RewardID, Entry.KeltoItemID, Entry.Email,
                           Entry.Address, Entry.City, Entry.State, Entry.Zip)) {
        return TResult::Settled;
      }
      // Already redeemed after an attempt of its own: that attempt went through.
      if (Entry.OutcomeUnknown && fb.LastKeltoStatus() == kStatusRewardAlreadyRedeemed) {
        return TResult::Settled;
      }
      return failed(fb);
    }
    case TOutboxKind::OffersRedemption: {
      TKeltoLoyaltyAPIOffers& offers = *api.KeltoOffersAPI();
      if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
      if (offers.AddOfferRedemption(Entry.CustomerID, Entry.RewardID, Entry.KeltoItemID,
                                    Entry.Email, Entry.Address, Entry.City, Entry.State,
                                    Entry.Zip)) {
        return TResult::Settled;
      }
      if (Entry.OutcomeUnknown && offers.LastKeltoStatus() == kStatusRewardAlreadyRedeemed) {
        return TResult::Settled;
      }
      return failed(offers);
    }
    case TOutboxKind::PointsRedemption:
    case TOutboxKind::PointsTotal:
      return SendPoints(Outbox, Entry, Link, Message);
    case TOutboxKind::ItemPurchase:
      return SendItem(Outbox, Entry, Link, Message);
    case TOutboxKind::FreqBuyerTakeBack: {
      TKeltoLoyaltyAPIFrequentBuyer& fb = *api.KeltoFreqBuyerAPI();
      if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
      const bool done = fb.RemoveTransaction(Entry.CustomerID, Entry.POSTransID);
      return TakenBack(done, fb, fb.RemovedTransactionsArray(), Message);
    }
    case TOutboxKind::OffersTakeBack: {
      TKeltoLoyaltyAPIOffers& offers = *api.KeltoOffersAPI();
      if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
      const bool done = offers.RemoveOfferTransaction(Entry.CustomerID, Entry.POSTransID);
      return TakenBack(done, offers, offers.RemovedOfferTransactionsArray(), Message);
    }
  }
  return TResult::Later;
}

// Points carry no identity of their own: an attempt that may have arrived is settled by the
// customer's points history (see points_evidence.h), never by the balance, which other receipts
// move meanwhile. What the history cannot tell is neither booked as sent nor sent again: it goes
// to the list of entries that need a look, with what is known.
TOutboxSender::TResult TOutboxSender::SendPoints(TOutbox& Outbox, const TOutboxEntry& Entry,
                                                 TStoreLink& Link, std::string& Message) {
  TKeltoLoyaltyAPIPoints& points = *Link.Wrapper.KeltoPointsAPI();
  const bool total = Entry.Kind == TOutboxKind::PointsTotal;
  if (Entry.LateUntilMs > OutboxNowMs()) {
    Message = "an earlier attempt may still reach the service";
    return TResult::Later;
  }
  // Read before every attempt: it settles an earlier attempt, and what it holds is known not to
  // be the next one's.
  TLoadCustomerPointsStatusParamsRec params;
  params.CustomerID = Entry.CustomerID;
  if (!points.LoadCustomerPointsStatus(params)) {
    return Classify(points, Message) ? TResult::Later : TResult::Refused;
  }
  const std::vector<TKeltoPointsTransaction> history =
      points.CustomerPointsStatus().KeltoPointsTransactions;
  const std::string& folder = Outbox.Folder();
  if (Entry.OutcomeUnknown) {
    const TPointsVerdict verdict =
        PointsByEvidence(Entry, history, ReadPointsBaseline(folder, Entry.ID));
    switch (verdict.Evidence) {
      case TPointsEvidence::Arrived:
        OutboxLog(Entry.ID + " reached the service before: its points transaction " +
                  verdict.TransactionID);
        return TResult::Settled;
      case TPointsEvidence::CannotTell:
        Message = verdict.Reason;
        return TResult::NeedsLook;
      case TPointsEvidence::NotArrived:
        break;
    }
  }
  if (!KeepPointsBaseline(folder, Entry.ID, LikeTransactions(Entry, history))) {
    Message = "what the customer's points history holds could not be kept beside the outbox";
    return TResult::Later;
  }
  // Until it is answered the request may be on its way, also after a crash of this process.
  if (!Attempted(Outbox, Entry, Message)) return TResult::Later;
  Outbox.MarkLate(Entry.ID, LateRequestUntilMs());
  bool sent = false;
  if (total) {
    sent = points.AddPointsByDollar(Entry.CustomerID, Entry.Amount);
  } else {
    TRedeemPointsParamsRec params;
    params.CustomerID = Entry.CustomerID;
    params.KeltoPointsRewardID = Entry.RewardID;
    sent = points.RedeemPoints(params);
  }
  if (sent) return TResult::Settled;
  // Not on its way after all: the next pass need not wait.
  if (points.LastMainAPIStatus() == mas_NotSent || !OutcomeUnknown(points.LastMainAPIStatus())) {
    Outbox.MarkLate(Entry.ID, 0);
  }
  return Classify(points, Message) ? TResult::Later : TResult::Refused;
}

namespace {

// The parts of a kept line, each an entry with an identity of its own derived from the line's:
// its punches (the service gives one per unit and program in one request, each answered on its
// own), and each offer unit.
std::vector<TOutboxEntry> ItemParts(const TOutboxEntry& Line, const TKeltoPurchasableItem& Item) {
  std::vector<TOutboxEntry> parts;
  const auto part = [&Line, &Item](TOutboxKind kind, const std::string& suffix) {
    TOutboxEntry e;
    e.ID = Line.ID + suffix;
    e.Kind = kind;
    e.Store = Line.Store;
    e.BaseURL = Line.BaseURL;
    e.ReceiptSID = Line.ReceiptSID;
    e.CustomerID = Line.CustomerID;
    e.SavedAt = Line.SavedAt;
    e.ItemCode = Item.ItemCode;
    // The line went out whole before: a part of it may have arrived.
    e.OutcomeUnknown = Line.OutcomeUnknown;
    return e;
  };
  if (Line.FreqBuyer && Item.FreqBuyerPrograms.Count() > 0) {
    TOutboxEntry punches = part(TOutboxKind::FreqBuyerPurchase, "-fb");
    punches.POSTransID = Line.POSTransID;
    punches.Qty = Line.Qty;
    punches.Description =
        std::to_string(Line.Qty) + " Frequent Buyer purchase(s) of " + Item.ItemDescription;
    parts.push_back(std::move(punches));
  }
  const bool known_program =
      Line.ProgramID.empty() || Item.OffersPrograms.GetByProgramID(Line.ProgramID) != nullptr;
  if (Line.Offers && Item.OffersPrograms.Count() > 0 && known_program) {
    for (int unit = 1; unit <= Line.Qty; ++unit) {
      const std::string n = std::to_string(unit);
      TOutboxEntry offer = part(TOutboxKind::OffersPurchase, "-unit-" + n);
      offer.POSTransID = Line.POSTransID + "-" + n;
      offer.ProgramID = Line.ProgramID;
      offer.Qty = 1;
      offer.Description =
          "Offers unit " + n + " of " + std::to_string(Line.Qty) + " of " + Item.ItemDescription;
      parts.push_back(std::move(offer));
    }
  }
  return parts;
}

}  // namespace

// The item is looked up now, as the receipt would have. What it earns goes out program by
// program and unit by unit, under the identifiers the receipt chose: the parts are written to the
// outbox first and the line is settled after, so that a refused punch holds back no offer unit, a
// retry sends only the part that was refused, and a crash in between finds the parts already
// there (they are never written twice) and nothing of them sent.
TOutboxSender::TResult TOutboxSender::SendItem(TOutbox& Outbox, const TOutboxEntry& Entry,
                                               TStoreLink& Link, std::string& Message) {
  // Without a list the code is asked about on its own: the store's whole list is not needed
  // for the few lines an outage kept.
  TKeltoPurchasableItems& catalogue = Link.Catalogue;
  const TKeltoPurchasableItems::TLookup found = catalogue.Lookup(Entry.ItemCode);
  if (found.Answer == cla_NotListed) return TResult::Settled;  // it earns nothing
  if (found.Item == nullptr) {
    Message = catalogue.LastError();
    return TResult::Later;
  }
  std::vector<TOutboxEntry> parts = ItemParts(Entry, *found.Item);
  const TOutboxContents contents = Outbox.Read();
  if (!contents.ReadError.empty()) {
    Message = contents.ReadError;
    return TResult::Later;
  }
  std::set<std::string> present;
  for (const auto* list : {&contents.Waiting, &contents.Refused}) {
    for (const TOutboxEntry& e : *list) present.insert(e.ID);
  }
  parts.erase(
      std::remove_if(parts.begin(), parts.end(),
                     [&present](const TOutboxEntry& e) { return present.count(e.ID) != 0; }),
      parts.end());
  if (!parts.empty() && Outbox.Add(parts, &Message) != 0) return TResult::Later;
  // The parts wait behind the line: the pass after this one sends them.
  Wake();
  return TResult::Settled;
}

}  // namespace kl
