#include "api/service_reachability.h"

#include <algorithm>

#include "foundation/module_settings.h"
#include "platform/http_client.h"

namespace kl {

TServiceReachability::TServiceReachability()
    : FTimes{std::chrono::milliseconds(ModuleSettings().OutageFirstCheckMs),
             std::chrono::milliseconds(ModuleSettings().OutageLastCheckMs)} {}

TServiceReachability::~TServiceReachability() { Stop(); }

TServiceReachability& TServiceReachability::Instance() {
  static TServiceReachability instance;
  return instance;
}

bool TServiceReachability::IsUnreachable(const std::string& BaseURL) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FUnreachable.count(BaseURL) == 0) return false;
  // The check may have been stopped (the module was asked whether it could be unloaded).
  EnsureThread();
  return true;
}

int TServiceReachability::UnreachableCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int>(FUnreachable.size());
}

std::string TServiceReachability::FailureDetail(const std::string& BaseURL) const {
  std::lock_guard<std::mutex> lock(FMutex);
  const auto it = FUnreachable.find(BaseURL);
  return it == FUnreachable.end() ? std::string() : it->second.Detail;
}

void TServiceReachability::ReportUnreachable(const TKeltoAPISettings& Settings,
                                             const std::string& Detail) {
  std::lock_guard<std::mutex> lock(FMutex);
  auto [it, fresh] = FUnreachable.try_emplace(Settings.APIBaseURL);
  it->second.Settings = Settings;
  it->second.Detail = Detail;
  if (fresh) {
    it->second.Interval = FTimes.FirstCheck;
    it->second.NextCheck = std::chrono::steady_clock::now() + FTimes.FirstCheck;
  }
  EnsureThread();
  FWake.notify_all();
}

void TServiceReachability::ReportAnswered(const std::string& BaseURL) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FUnreachable.erase(BaseURL) == 0) return;
  }
  Announce(BaseURL);
}

int TServiceReachability::AddListener(TListener Listener) {
  std::lock_guard<std::mutex> lock(FMutex);
  FListeners.emplace(FNextListener, std::move(Listener));
  return FNextListener++;
}

void TServiceReachability::RemoveListener(int ID) {
  std::lock_guard<std::mutex> lock(FMutex);
  FListeners.erase(ID);
}

void TServiceReachability::SetTimes(const TReachabilityTimes& Times) {
  std::lock_guard<std::mutex> lock(FMutex);
  FTimes = Times;
}

void TServiceReachability::CheckSoon() {
  std::lock_guard<std::mutex> lock(FMutex);
  const auto now = std::chrono::steady_clock::now();
  for (auto& [url, state] : FUnreachable) state.NextCheck = now;
  FWake.notify_all();
}

void TServiceReachability::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
    FWake.notify_all();
  }
  if (FThread.joinable()) FThread.join();
  std::lock_guard<std::mutex> lock(FMutex);
  FStopping = false;
}

void TServiceReachability::Reset() {
  Stop();
  std::lock_guard<std::mutex> lock(FMutex);
  FUnreachable.clear();
}

void TServiceReachability::EnsureThread() {
  if (FThread.joinable() || FStopping) return;
  FThread = std::thread([this] { Run(); });
}

void TServiceReachability::Run() {
  std::unique_lock<std::mutex> lock(FMutex);
  while (!FStopping) {
    if (FUnreachable.empty()) {
      FWake.wait(lock, [this] { return FStopping || !FUnreachable.empty(); });
      continue;
    }
    auto next = std::min_element(FUnreachable.begin(), FUnreachable.end(),
                                 [](const auto& a, const auto& b) {
                                   return a.second.NextCheck < b.second.NextCheck;
                                 })
                    ->second.NextCheck;
    if (FWake.wait_until(lock, next, [&] {
          return FStopping || FUnreachable.empty() ||
                 std::any_of(FUnreachable.begin(), FUnreachable.end(),
                             [&](const auto& entry) { return entry.second.NextCheck < next; });
        })) {
      continue;
    }
    CheckDue(lock);
  }
}

void TServiceReachability::CheckDue(std::unique_lock<std::mutex>& Lock) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<TKeltoAPISettings> due;
  for (auto& [url, state] : FUnreachable) {
    if (state.NextCheck > now) continue;
    due.push_back(state.Settings);
    state.Interval = std::min(state.Interval * 2, std::max(FTimes.LastCheck, FTimes.FirstCheck));
    state.NextCheck = now + state.Interval;
  }
  Lock.unlock();
  std::vector<std::string> answered;
  for (const TKeltoAPISettings& settings : due) {
    if (Answers(settings)) answered.push_back(settings.APIBaseURL);
  }
  for (const std::string& url : answered) ReportAnswered(url);
  Lock.lock();
}

// Any reply at all, even an error page, means the service can be reached again; the request
// changes nothing and carries no credentials.
bool TServiceReachability::Answers(const TKeltoAPISettings& Settings) {
  HttpClientOptions options;
  options.base_url = Settings.APIBaseURL;
  options.ca_bundle = Settings.CABundle;
  options.connect_timeout = Settings.ConnectTimeout;
  options.timeout = Settings.ConnectTimeout;
  try {
    HttpClient client(options);
    client.Get(HttpRequest{});
    return true;
  } catch (const EHttpUnreachable&) {
    return false;
  } catch (const EHttpTimeout&) {
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

void TServiceReachability::Announce(const std::string& BaseURL) {
  std::vector<TListener> listeners;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const auto& [id, listener] : FListeners) listeners.push_back(listener);
  }
  for (const TListener& listener : listeners) listener(BaseURL);
}

}  // namespace kl
