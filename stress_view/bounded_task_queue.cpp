#include "stress_view/bounded_task_queue.h"

namespace {

// What a worker thread knows of the job it runs.
struct SCurrentJob {
  CBoundedTaskQueue* queue = nullptr;
  bool inPagePool = false;
  CBoundedTaskQueue::Clock::time_point queuedAt{};
};
thread_local SCurrentJob tCurrent;

}  // namespace

CBoundedTaskQueue::CBoundedTaskQueue(std::size_t pageWorkers, std::size_t streamWorkers,
                                     std::size_t waiting)
    : pageWorkers_(pageWorkers), waitingLimit_(waiting) {
  threads_.reserve(pageWorkers + streamWorkers);
  for (std::size_t i = 0; i < pageWorkers + streamWorkers; ++i) {
    threads_.emplace_back([this] { work(); });
  }
}

CBoundedTaskQueue::~CBoundedTaskQueue() { shutdown(); }

CBoundedTaskQueue::Clock::time_point CBoundedTaskQueue::queuedAt() { return tCurrent.queuedAt; }

void CBoundedTaskQueue::leavePagePool() {
  if (tCurrent.queue == nullptr || !tCurrent.inPagePool) return;
  // Cleared first, so the call in work() after a job that already left does not free a second
  // slot.
  tCurrent.inPagePool = false;
  tCurrent.queue->releasePageSlot();
}

bool CBoundedTaskQueue::inPagePool() { return tCurrent.inPagePool; }

void CBoundedTaskQueue::releasePageSlot() {
  {
    CMutexLock lock(mutex_);
    --pageBusy_;
  }
  jobReady_.notify_all();
}

void CBoundedTaskQueue::enqueue(std::function<void()> job) {
  const Clock::time_point accepted = Clock::now();
  {
    CMutexLock lock(mutex_);
    lock.wait(roomFree_,
              [&]() REQUIRES(mutex_) { return shuttingDown_ || jobs_.size() < waitingLimit_; });
    // Even while shutting down the job runs: it is what closes the socket.
    jobs_.push_back(SJob{std::move(job), accepted});
  }
  jobReady_.notify_all();
}

void CBoundedTaskQueue::shutdown() {
  {
    CMutexLock lock(mutex_);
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
    SJob job;
    {
      CMutexLock lock(mutex_);
      lock.wait(jobReady_, [&]() REQUIRES(mutex_) {
        return (shuttingDown_ && jobs_.empty()) || (!jobs_.empty() && pageBusy_ < pageWorkers_);
      });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++pageBusy_;
    }
    roomFree_.notify_one();
    tCurrent = SCurrentJob{this, true, job.queuedAt};
    job.run();
    leavePagePool();
    tCurrent = SCurrentJob{};
  }
}
