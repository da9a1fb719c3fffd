// Which loyalty services this process finds unreachable. After a failure of the network itself
// (refused, unreachable, a connect or reply time-out, a TLS or name failure) a service counts as
// unreachable: its requests fail at once, without touching the network, until a check in the
// background finds it answering again. The cashier then waits at most one time-out per outage,
// not one per request. Checks back off from the first interval to the last, doubling.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/api_settings.h"
#include "platform/background_sequence.h"
#include "platform/mutex.h"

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
  // Stops the checks within the deadline; they start again when a service is found or asked
  // about.
  void Stop(BackgroundSequence::Clock::time_point Deadline);
  // Forgets every service and listener-free state (tests).
  void Reset();

 private:
  struct TState {
    TKeltoAPISettings Settings;
    std::string Detail;
    std::chrono::milliseconds Interval{0};
    std::chrono::steady_clock::time_point NextCheck;
  };
  // Posts the next round for when the earliest check falls due.
  void ScheduleLocked() KL_REQUIRES(FMutex);
  // One round of the due checks, on the check's sequence, made without holding the lock.
  void CheckDue();
  static bool Answers(const TKeltoAPISettings& Settings);
  void Announce(const std::string& BaseURL);

  mutable Mutex FMutex;
  std::map<std::string, TState> FUnreachable KL_GUARDED_BY(FMutex);
  std::map<int, TListener> FListeners KL_GUARDED_BY(FMutex);
  int FNextListener KL_GUARDED_BY(FMutex) = 1;
  TReachabilityTimes FTimes KL_GUARDED_BY(FMutex);
  // Declared last: destroyed first, so no check runs on the members above once they go.
  BackgroundSequence FChecks{"service check"};
};

}  // namespace kl
