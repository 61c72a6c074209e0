// The worker processes of a run: the program started again as the worker of
// one day (worker_entry.h), each watched through a process descriptor, so
// that the run waits for their ends with poll. A worker the run could not
// watch is killed and named, never waited for by spinning.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/process_handle.h"
#include "stress_reanalyze/day_job.h"

// A worker that ended: the run's job it computed, and whether it exited 0.
struct SWorkerEnd {
  std::size_t job = 0;
  bool exitedCleanly = false;
};

class CWorkerPool {
 public:
  explicit CWorkerPool(int limit) : limit_(limit) {}
  ~CWorkerPool() { stopAll(); }
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  int limit() const { return limit_; }  // workers at a time
  bool full() const { return static_cast<int>(workers_.size()) >= limit_; }

  // Writes the day's job into its stage folder and starts its worker for
  // the run's job `job`. False with the reason in error when no worker
  // could be started or watched: the run cannot go on.
  bool start(std::size_t job, const SDayJob& dayJob, const std::string& stageFolder,
             std::string& error);
  // Waits up to timeoutMs for workers to end and reaps those that did.
  std::vector<SWorkerEnd> reap(int timeoutMs);
  // Kills and reaps every worker still running; the jobs they had.
  std::vector<std::size_t> stopAll();
  // The largest resident size of a reaped worker.
  long peakMemoryKb() const { return peakMemoryKb_; }

 private:
  struct SWorker {
    std::size_t job = 0;
    pid_t pid = -1;
    CProcessHandle handle;
  };
  SWorkerEnd collect(const SWorker& worker);

  int limit_ = 1;
  std::vector<SWorker> workers_;
  long peakMemoryKb_ = 0;
};
