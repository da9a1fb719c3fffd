// Which loyalty services this process finds unreachable. After a failure of the network itself
// (refused, unreachable, a connect or reply time-out, a TLS or name failure) a service counts as
// unreachable: its requests fail at once, without touching the network, until a check in the
// background finds it answering again. The cashier then waits at most one time-out per outage,
// not one per request. Checks back off from the first interval to the last, doubling.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/api_settings.h"

namespace kl {

struct TReachabilityTimes {
  std::chrono::milliseconds FirstCheck{std::chrono::seconds(15)};
  std::chrono::milliseconds LastCheck{std::chrono::minutes(5)};
};

class TServiceReachability {
 public:
  using TListener = std::function<void(const std::string& BaseURL)>;

  // Checks as the module settings say.
  TServiceReachability();
  ~TServiceReachability();
  TServiceReachability(const TServiceReachability&) = delete;
  TServiceReachability& operator=(const TServiceReachability&) = delete;

  // The process's one instance.
  static TServiceReachability& Instance();

  bool IsUnreachable(const std::string& BaseURL);
  // Services unreachable now: how many, for the windows that show it.
  int UnreachableCount() const;
  // The technical detail of the failure that made the service unreachable.
  std::string FailureDetail(const std::string& BaseURL) const;

  // A failure of the network: the service counts as unreachable from now until a check
  // answers. The settings tell the check how to reach it.
  void ReportUnreachable(const TKeltoAPISettings& Settings, const std::string& Detail);
  // The service answered (any reply at all).
  void ReportAnswered(const std::string& BaseURL);

  // Called on the check's thread when a service answers again.
  int AddListener(TListener Listener);
  void RemoveListener(int ID);

  // Check intervals; tests make them short. Applies from the next failure on.
  void SetTimes(const TReachabilityTimes& Times);
  // Checks every unreachable service now (Retry in the configuration window).
  void CheckSoon();
  // Stops and joins the check thread; it starts again at the next failure.
  void Stop();
  // Forgets every service (tests).
  void Reset();

 private:
  struct TState {
    TKeltoAPISettings Settings;
    std::string Detail;
    std::chrono::milliseconds Interval{0};
    std::chrono::steady_clock::time_point NextCheck;
  };
  void EnsureThread();
  void Run();
  // One round of the due checks, made without holding the lock.
  void CheckDue(std::unique_lock<std::mutex>& Lock);
  static bool Answers(const TKeltoAPISettings& Settings);
  void Announce(const std::string& BaseURL);

  mutable std::mutex FMutex;
  std::condition_variable FWake;
  std::map<std::string, TState> FUnreachable;
  std::map<int, TListener> FListeners;
  int FNextListener = 1;
  TReachabilityTimes FTimes;
  bool FStopping = false;
  std::thread FThread;
};

}  // namespace kl
