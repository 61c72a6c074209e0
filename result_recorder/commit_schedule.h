// When the recorder commits its open batch: once it holds kBatchRecords
// records, and at the latest kBatchAge after its first record, so that a
// crash or a power cut loses at most the last second of records while a
// steady stream still gets large, cheap batches.
//
// And when the recorder truncates the database's log: once no record came
// for kIdleCheckpoint after records were written. A reader that reads while
// records come keeps the log from starting over, so it grows; the truncation
// in a quiet minute gives the space back (the journal size limit,
// results_writer.h, does so at the log's next start over while records go
// on).
#pragma once

#include <chrono>
#include <cstdint>

class CCommitSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::int64_t kBatchRecords = 4096;
  static constexpr std::chrono::milliseconds kBatchAge{1000};
  static constexpr std::chrono::seconds kIdleCheckpoint{60};

  // A record went into the batch, which now holds pending records.
  void recordAdded(std::int64_t pending, Clock::time_point now) {
    if (pending == 1) deadline_ = now + kBatchAge;
    full_ = pending >= kBatchRecords;
    idleDeadline_ = now + kIdleCheckpoint;
    logWritten_ = true;
  }
  void committed() { full_ = false; }
  bool due(std::int64_t pending, Clock::time_point now) const {
    return pending > 0 && (full_ || now >= deadline_);
  }
  // When the open batch must be committed at the latest.
  const Clock::time_point& deadline() const { return deadline_; }

  // What the recorder waits for with nothing pending: the quiet minute after
  // records were written, or (null) only the next record.
  const Clock::time_point* idleDeadline() const { return logWritten_ ? &idleDeadline_ : nullptr; }
  bool checkpointDue(std::int64_t pending, Clock::time_point now) const {
    return pending == 0 && logWritten_ && now >= idleDeadline_;
  }
  // The truncation ran; one that did not get through (a reader was reading)
  // is tried again a quiet minute later, not at once.
  void checkpointed(bool done, Clock::time_point now) {
    logWritten_ = !done;
    idleDeadline_ = now + kIdleCheckpoint;
  }

 private:
  Clock::time_point deadline_{};
  bool full_ = false;
  Clock::time_point idleDeadline_{};
  bool logWritten_ = false;
};
