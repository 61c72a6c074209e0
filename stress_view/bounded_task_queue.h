// The connection workers of the HTTP server: a fixed number of threads and
// a bounded list of accepted connections waiting for one. When the list is
// full the accepting thread waits, so further clients wait in the kernel's
// listen backlog instead of growing the view's memory: a greedy client can
// hold at most the workers it has, never all of the view's memory.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CBoundedTaskQueue : public httplib::TaskQueue {
 public:
  CBoundedTaskQueue(std::size_t workers, std::size_t waiting);
  ~CBoundedTaskQueue() override;
  CBoundedTaskQueue(const CBoundedTaskQueue&) = delete;
  CBoundedTaskQueue& operator=(const CBoundedTaskQueue&) = delete;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void work();

  std::size_t waitingLimit_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomFree_;
  std::deque<std::function<void()>> jobs_;
  bool shuttingDown_ = false;
  std::vector<std::thread> threads_;
};
