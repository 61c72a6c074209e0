// A std::mutex that clang's thread-safety analysis knows as a lock, and the
// guard that holds it (common/thread_annotations.h). The guard also waits on
// a condition variable: a predicate that reads guarded state is a lambda
// marked REQUIRES(the mutex), which the wait calls with the lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/thread_annotations.h"

class CAPABILITY("mutex") CMutex {
 public:
  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CMutexLock;
  std::mutex mutex_;
};

class SCOPED_CAPABILITY CMutexLock {
 public:
  explicit CMutexLock(CMutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~CMutexLock() RELEASE() {}
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  // Until done() holds (checked with the lock held, as after every wake).
  template <class Predicate>
  void wait(std::condition_variable& condition, Predicate done) {
    condition.wait(lock_, done);
  }
  // The same for at most timeout; done()'s value at the end.
  template <class Rep, class Period, class Predicate>
  bool waitFor(std::condition_variable& condition, std::chrono::duration<Rep, Period> timeout,
               Predicate done) {
    return condition.wait_for(lock_, timeout, done);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};
