// The background-work type as its owners rely on it: order, delays, keys, stops that cancel and
// give up requests in flight, restarts, failures that never end the process, and the reused
// workers of side-by-side requests.
#include "platform/background_sequence.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "platform/side_by_side.h"
#include "platform/stop_signal.h"

namespace kl {
namespace {

using namespace std::chrono_literals;
using Clock = BackgroundSequence::Clock;

// Far beyond any stop's bound, far below the request time-out: a stop that waited for the
// reply would take the time-out.
constexpr auto kWellWithinTimeOut = 10s;

// A service that takes connections and never answers.
class SilentService {
 public:
  SilentService() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 16), 0);
    socklen_t size = sizeof address;
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentService() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/json"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// What ran, in order, as the tasks saw it.
class Trace {
 public:
  void Add(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(step);
  }
  std::vector<std::string> Steps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

// A first task that holds the sequence's thread until the test opens it.
class Gate {
 public:
  explicit Gate(BackgroundSequence& sequence, Trace* trace = nullptr) {
    std::shared_future<void> opened = open_.get_future().share();
    sequence.Post([opened, trace] {
      opened.wait();
      if (trace != nullptr) trace->Add("first");
    });
  }
  ~Gate() { Open(); }
  void Open() {
    if (!opened_) open_.set_value();
    opened_ = true;
  }

 private:
  std::promise<void> open_;
  bool opened_ = false;
};

TEST(BackgroundSequenceTest, TasksRunOneAtATimeInTheOrderTheyFallDue) {
  BackgroundSequence sequence("test");
  Trace trace;
  Gate gate(sequence, &trace);  // holds the thread until every post is made
  std::promise<void> third_ran;
  // Due far later than the others however slowly the posts are made; Wake brings it in.
  sequence.PostDelayed([&] { trace.Add("delayed"); }, 1h);
  sequence.Post([&] { trace.Add("second"); });
  sequence.Post([&] {
    trace.Add("third");
    third_ran.set_value();
  });
  gate.Open();
  ASSERT_EQ(third_ran.get_future().wait_for(kWellWithinTimeOut), std::future_status::ready);
  EXPECT_EQ(trace.Steps(), (std::vector<std::string>{"first", "second", "third"}));
  sequence.Wake();
  sequence.WaitUntilIdle();
  EXPECT_EQ(trace.Steps(), (std::vector<std::string>{"first", "second", "third", "delayed"}));
}

TEST(BackgroundSequenceTest, AKeyedTaskWaitsOnceAndComesForwardNeverLater) {
  BackgroundSequence sequence("test");
  // While the thread is held no keyed task can start, so every post meets the one waiting.
  Gate gate(sequence);
  std::atomic<int> runs{0};
  sequence.PostKeyed(
      "pass", [&] { ++runs; }, 1h);
  sequence.PostKeyed(
      "pass", [&] { ++runs; }, 0ms);  // brought forward
  sequence.PostKeyed(
      "pass", [&] { ++runs; }, 1h);  // stays due now
  gate.Open();
  sequence.WaitUntilIdle();
  EXPECT_EQ(runs.load(), 1);
  // Once the keyed task has started, a post of the key waits anew.
  std::promise<void> ran_again;
  sequence.PostKeyed(
      "pass", [&] { ran_again.set_value(); }, 0ms);
  EXPECT_EQ(ran_again.get_future().wait_for(kWellWithinTimeOut), std::future_status::ready);
}

TEST(BackgroundSequenceTest, WakeMakesDelayedTasksDueNow) {
  BackgroundSequence sequence("test");
  std::promise<void> ran;
  sequence.PostDelayed([&] { ran.set_value(); }, 1h);
  sequence.Wake();
  EXPECT_EQ(ran.get_future().wait_for(kWellWithinTimeOut), std::future_status::ready);
}

TEST(BackgroundSequenceTest, AStopCancelsWhatWaitsAndTheSequenceRunsAgainAfterIt) {
  BackgroundSequence sequence("test");
  std::atomic<int> cancelled_runs{0};
  sequence.PostDelayed([&] { ++cancelled_runs; }, 1h);
  EXPECT_TRUE(sequence.Busy());
  EXPECT_TRUE(sequence.Stop(Clock::now() + 1s));
  EXPECT_FALSE(sequence.Busy());
  std::promise<void> ran;
  sequence.Post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(kWellWithinTimeOut), std::future_status::ready);
  EXPECT_EQ(cancelled_runs.load(), 0);
}

TEST(BackgroundSequenceTest, AnExceptionLeavingATaskIsReportedAndTheNextTaskRuns) {
  std::vector<std::string> reports;
  std::mutex mutex;
  SetBackgroundFailureHandler([&](const std::string& sequence, const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(sequence + ": " + what);
  });
  BackgroundSequence sequence("sender");
  std::atomic<bool> next_ran{false};
  sequence.Post([] { throw std::runtime_error("no password"); });
  sequence.Post([] { throw 42; });
  sequence.Post([&] { next_ran = true; });
  sequence.WaitUntilIdle();
  SetBackgroundFailureHandler(nullptr);
  EXPECT_TRUE(next_ran.load());
  EXPECT_EQ(reports,
            (std::vector<std::string>{"sender: no password", "sender: an unknown exception"}));
}

// A request to a service that never answers, in flight on background work, with the reply
// time-out far away: the stop gives the request up instead of waiting for it.
TEST(BackgroundSequenceTest, AStopGivesUpARequestInFlight) {
  SilentService service;
  BackgroundSequence sequence("loader");
  std::promise<void> sending;
  std::promise<std::string> outcome;
  sequence.Post([&] {
    HttpClientOptions options;
    options.base_url = service.url();
    options.timeout = 60s;
    HttpClient client(options);
    sending.set_value();
    try {
      client.Get(HttpRequest{"token", {}, {}});
      outcome.set_value("answered");
    } catch (const EHttpCancelled&) {
      outcome.set_value("cancelled");
    } catch (const std::exception& e) {
      outcome.set_value(std::string("other: ") + e.what());
    }
  });
  sending.get_future().wait();
  std::this_thread::sleep_for(100ms);  // into the wait for the reply, most likely
  const auto start = Clock::now();
  EXPECT_TRUE(sequence.Stop(Clock::now() + kWellWithinTimeOut));
  EXPECT_LT(Clock::now() - start, kWellWithinTimeOut);
  EXPECT_EQ(outcome.get_future().get(), "cancelled");
}

TEST(BackgroundSequenceTest, StopAllEndsEveryThreadAndWorkGoesOnAfterwards) {
  BackgroundSequence first("first");
  BackgroundSequence second("second");
  first.PostDelayed([] {}, 1h);
  second.Post([] { std::this_thread::sleep_for(20ms); });
  EXPECT_TRUE(StopAllBackgroundWork(kWellWithinTimeOut));
  EXPECT_EQ(BackgroundThreadCount(), 0);
  std::promise<void> ran;
  first.Post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(kWellWithinTimeOut), std::future_status::ready);
}

TEST(SideBySideTest, TasksRunAtOnceOnReusedWorkersAndFailuresComeBack) {
  for (int call = 0; call < 20; ++call) {
    std::atomic<int> done{0};
    std::promise<void> all_started;
    std::shared_future<void> started = all_started.get_future().share();
    std::atomic<int> waiting{0};
    // Each task waits for the others: only tasks running at once get past it.
    auto task = [&] {
      if (++waiting == 3) all_started.set_value();
      ASSERT_EQ(started.wait_for(kWellWithinTimeOut), std::future_status::ready);
      ++done;
    };
    RunSideBySide({task, task, task});
    EXPECT_EQ(done.load(), 3);
  }
  EXPECT_LE(SideBySideWorkerCount(), 4);
  EXPECT_THROW(RunSideBySide({[] {}, [] { throw std::runtime_error("refused"); }}),
               std::runtime_error);
}

// Side-by-side requests of background work stop with it, also those on the workers.
TEST(SideBySideTest, AStopOfTheCallerGivesUpTheWorkersRequests) {
  SilentService service;
  BackgroundSequence sequence("loader");
  std::atomic<int> cancelled{0};
  std::promise<void> sending;
  auto request = [&] {
    HttpClientOptions options;
    options.base_url = service.url();
    options.timeout = 60s;
    HttpClient client(options);
    try {
      client.Get(HttpRequest{"details", {}, {}});
    } catch (const EHttpCancelled&) {
      ++cancelled;
    }
  };
  sequence.Post([&] {
    sending.set_value();
    try {
      RunSideBySide({request, request, request});
    } catch (const std::exception&) {
    }
  });
  sending.get_future().wait();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(sequence.Stop(Clock::now() + kWellWithinTimeOut));
  EXPECT_EQ(cancelled.load(), 3);
}

}  // namespace
}  // namespace kl
