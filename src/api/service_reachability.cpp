/*
 * Remembers, by base URL, the services that could not be reached and asks them again in the
 * background until they answer. ReportUnreachable adds an entry and plans a round; CheckDue asks
 * the services that are due and plans the next round; an answer removes the entry and tells the
 * listeners. FMutex guards the entries, listeners and times, and is released before a service is
 * asked or a listener is called, so a slow one does not block IsUnreachable.
 */
#include "api/service_reachability.h"

#include <algorithm>

#include "platform/forever.h"
#include "foundation/module_settings.h"
#include "platform/http_client.h"
#include "platform/stop_signal.h"

namespace kl {

TServiceReachability::TServiceReachability()
    : FTimes{std::chrono::milliseconds(ModuleSettings().OutageFirstCheckMs),
             std::chrono::milliseconds(ModuleSettings().OutageLastCheckMs)} {}

TServiceReachability::~TServiceReachability() = default;

TServiceReachability& TServiceReachability::Instance() {
  // Never destroyed: connections of other statics may ask it until the process ends.
  static auto* instance = NewForever<TServiceReachability>();
  return *instance;
}

bool TServiceReachability::IsUnreachable(const std::string& BaseURL) {
  MutexLock lock(FMutex);
  if (FUnreachable.count(BaseURL) == 0) return false;
  // The checks may have been stopped (the module was asked whether it could be unloaded).
  if (!FChecks.Busy()) ScheduleLocked();
  return true;
}

int TServiceReachability::UnreachableCount() const {
  MutexLock lock(FMutex);
  return static_cast<int>(FUnreachable.size());
}

std::string TServiceReachability::FailureDetail(const std::string& BaseURL) const {
  MutexLock lock(FMutex);
  const auto it = FUnreachable.find(BaseURL);
  return it == FUnreachable.end() ? std::string() : it->second.Detail;
}

void TServiceReachability::ReportUnreachable(const TKeltoAPISettings& Settings,
                                             const std::string& Detail) {
  MutexLock lock(FMutex);
  auto [it, fresh] = FUnreachable.try_emplace(Settings.APIBaseURL);
  it->second.Settings = Settings;
  it->second.Detail = Detail;
  // Only a new entry gets the first interval. A repeated report refreshes the settings and detail
  // but leaves the planned check alone, so frequent failures cannot keep postponing it.
  if (fresh) {
    it->second.Interval = FTimes.FirstCheck;
    it->second.NextCheck = std::chrono::steady_clock::now() + FTimes.FirstCheck;
  }
  ScheduleLocked();
}

void TServiceReachability::ReportAnswered(const std::string& BaseURL) {
  {
    MutexLock lock(FMutex);
    // Of two threads reporting the same answer, only the one that removed the entry goes on, so
    // the listeners hear of it once.
    if (FUnreachable.erase(BaseURL) == 0) return;
  }
  Announce(BaseURL);
}

int TServiceReachability::AddListener(TListener Listener) {
  MutexLock lock(FMutex);
  FListeners.emplace(FNextListener, std::move(Listener));
  return FNextListener++;
}

void TServiceReachability::RemoveListener(int ID) {
  MutexLock lock(FMutex);
  FListeners.erase(ID);
}

// Entries already waiting keep their planned check; a new LastCheck affects them when their
// interval is next doubled.
void TServiceReachability::SetTimes(const TReachabilityTimes& Times) {
  MutexLock lock(FMutex);
  FTimes = Times;
}

void TServiceReachability::CheckSoon() {
  MutexLock lock(FMutex);
  const auto now = std::chrono::steady_clock::now();
  for (auto& [url, state] : FUnreachable) state.NextCheck = now;
  ScheduleLocked();
}

void TServiceReachability::Stop(BackgroundSequence::Clock::time_point Deadline) {
  FChecks.Stop(Deadline);
}

void TServiceReachability::Reset() {
  // Done before locking: a round under way takes FMutex itself and could not finish while it is
  // held here.
  FChecks.Stop(BackgroundSequence::Clock::now() + std::chrono::seconds(1));
  MutexLock lock(FMutex);
  FUnreachable.clear();
}

// The caller must hold FMutex. With checks due in 3 s and 8 s the round is posted for 3 s; an
// overdue check gives a negative delay, which is raised to 0.
void TServiceReachability::ScheduleLocked() {
  if (FUnreachable.empty()) return;
  const auto next =
      std::min_element(FUnreachable.begin(), FUnreachable.end(), [](const auto& a, const auto& b) {
        return a.second.NextCheck < b.second.NextCheck;
      })->second.NextCheck;
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
      next - std::chrono::steady_clock::now());
  // One round waits at a time; a service due sooner brings it forward.
  FChecks.PostKeyed(
      "round", [this] { CheckDue(); }, std::max(delay, std::chrono::milliseconds(0)));
}

void TServiceReachability::CheckDue() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<TKeltoAPISettings> due;
  {
    MutexLock lock(FMutex);
    for (auto& [url, state] : FUnreachable) {
      if (state.NextCheck > now) continue;
      due.push_back(state.Settings);
      // With FirstCheck 5 s and LastCheck 60 s, the waits are 5, 10, 20, 40 and then 60 s. If
      // LastCheck is the smaller, FirstCheck becomes the limit.
      state.Interval = std::min(state.Interval * 2, std::max(FTimes.LastCheck, FTimes.FirstCheck));
      state.NextCheck = now + state.Interval;
    }
  }
  std::vector<std::string> answered;
  for (const TKeltoAPISettings& settings : due) {
    // Leaves without planning another round; the entries stay, and the next IsUnreachable for one
    // of them starts the checks again.
    if (CurrentWorkStopped()) return;
    if (Answers(settings)) answered.push_back(settings.APIBaseURL);
  }
  // ReportAnswered locks FMutex itself, so the lock for ScheduleLocked is taken only afterwards.
  for (const std::string& url : answered) ReportAnswered(url);
  MutexLock lock(FMutex);
  ScheduleLocked();
}

// Any reply at all, even an error page, means the service can be reached again; the request
// changes nothing and carries no credentials.
bool TServiceReachability::Answers(const TKeltoAPISettings& Settings) {
  HttpClientOptions options;
  options.base_url = Settings.APIBaseURL;
  options.ca_bundle = Settings.CABundle;
  options.connect_timeout = Settings.ConnectTimeout;
  // The connect time-out limits the whole request as well, so a silent service delays the others
  // in the round less.
  options.timeout = Settings.ConnectTimeout;
  try {
    HttpClient client(options);
    client.Get(HttpRequest{});
    return true;
  } catch (const EHttpUnreachable&) {
    return false;
  } catch (const EHttpTimeout&) {
    return false;
  } catch (const EHttpCancelled&) {
    // A cancelled check says nothing about the service, so its entry stays.
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

void TServiceReachability::Announce(const std::string& BaseURL) {
  // Calling copies without the lock lets a listener add or remove listeners itself. One removed by
  // another thread meanwhile may still be called.
  std::vector<TListener> listeners;
  {
    MutexLock lock(FMutex);
    for (const auto& [id, listener] : FListeners) listeners.push_back(listener);
  }
  for (const TListener& listener : listeners) listener(BaseURL);
}

}  // namespace kl
