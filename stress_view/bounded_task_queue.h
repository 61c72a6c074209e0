// The connection workers of the HTTP server: a fixed number of threads and
// a bounded list of accepted connections waiting for one. When the list is
// full the accepting thread waits, so further clients wait in the kernel's
// listen backlog instead of growing the view's memory: a greedy client can
// hold at most the workers it has, never all of the view's memory.
//
// Two pools share the threads: at most `pageWorkers` connections at a time
// read requests and answer pages; a connection that turns into an event
// stream leaves that pool (leavePagePool) for the stream workers. So open
// streams never take the page workers, and clients that hold page workers
// never take the threads of the streams.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "common/annotated_mutex.h"

class CBoundedTaskQueue : public httplib::TaskQueue {
 public:
  using Clock = std::chrono::steady_clock;

  CBoundedTaskQueue(std::size_t pageWorkers, std::size_t streamWorkers, std::size_t waiting);
  ~CBoundedTaskQueue() override;
  CBoundedTaskQueue(const CBoundedTaskQueue&) = delete;
  CBoundedTaskQueue& operator=(const CBoundedTaskQueue&) = delete;

  void enqueue(std::function<void()> job) EXCLUDES(mutex_) override;
  void shutdown() EXCLUDES(mutex_) override;

  // Of the job the calling worker runs: when it was handed over (the server
  // hands a connection over as it accepts it).
  static Clock::time_point queuedAt();
  // The calling worker's job leaves the page pool for good (it became an
  // event stream); its place there comes free. No effect outside a worker.
  static void leavePagePool();
  static bool inPagePool();

 private:
  struct SJob {
    std::function<void()> run;
    Clock::time_point queuedAt;
  };
  void work() EXCLUDES(mutex_);
  void releasePageSlot() EXCLUDES(mutex_);

  const std::size_t pageWorkers_;
  const std::size_t waitingLimit_;
  CMutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomFree_;
  std::deque<SJob> jobs_ GUARDED_BY(mutex_);
  std::size_t pageBusy_ GUARDED_BY(mutex_) = 0;
  bool shuttingDown_ GUARDED_BY(mutex_) = false;
  // Only the owner's thread touches these.
  std::vector<std::thread> threads_;
};
