#include "stress_view/bounded_task_queue.h"

CBoundedTaskQueue::CBoundedTaskQueue(std::size_t workers, std::size_t waiting)
    : waitingLimit_(waiting) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

CBoundedTaskQueue::~CBoundedTaskQueue() { shutdown(); }

void CBoundedTaskQueue::enqueue(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  roomFree_.wait(lock, [&] { return shuttingDown_ || jobs_.size() < waitingLimit_; });
  // Even while shutting down the job runs: it is what closes the socket.
  jobs_.push_back(std::move(job));
  lock.unlock();
  jobReady_.notify_one();
}

void CBoundedTaskQueue::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (shuttingDown_ && threads_.empty()) return;
    shuttingDown_ = true;
  }
  jobReady_.notify_all();
  roomFree_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void CBoundedTaskQueue::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [&] { return shuttingDown_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    roomFree_.notify_one();
    job();
  }
}
