// A mutex and its scoped lock that the thread-safety analysis understands (the standard
// library's are not annotated), and a condition variable that waits on them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace kl {

class KL_CAPABILITY("mutex") Mutex {
 public:
  void lock() KL_ACQUIRE() { mutex_.lock(); }
  void unlock() KL_RELEASE() { mutex_.unlock(); }
  bool try_lock() KL_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

class KL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) KL_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() KL_RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // For a stretch of work that must not hold the lock (a request to the service).
  void Unlock() KL_RELEASE() {
    held_ = false;
    mutex_.unlock();
  }
  void Lock() KL_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }

 private:
  friend class CondVar;
  Mutex& mutex_;
  bool held_ = true;
};

class CondVar {
 public:
  // The lock is held again when these return, as the analysis assumes.
  template <class Predicate>
  void Wait(MutexLock& lock, Predicate done) KL_NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> inner(lock.mutex_.mutex_, std::adopt_lock);
    cv_.wait(inner, done);
    inner.release();
  }
  // False when the time came first and `done` is still false.
  template <class Predicate>
  bool WaitUntil(MutexLock& lock, std::chrono::steady_clock::time_point until,
                 Predicate done) KL_NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> inner(lock.mutex_.mutex_, std::adopt_lock);
    const bool result = cv_.wait_until(inner, until, done);
    inner.release();
    return result;
  }
  void NotifyAll() { cv_.notify_all(); }
  void NotifyOne() { cv_.notify_one(); }

 private:
  std::condition_variable cv_;
};

}  // namespace kl
