// When the recorder commits its open batch: once it holds kBatchRecords
// records, and at the latest kBatchAge after its first record, so that a
// crash or a power cut loses at most the last second of records while a
// steady stream still gets large, cheap batches.
#pragma once

#include <chrono>
#include <cstdint>

class CCommitSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::int64_t kBatchRecords = 4096;
  static constexpr std::chrono::milliseconds kBatchAge{1000};

  // A record went into the batch, which now holds pending records.
  void recordAdded(std::int64_t pending, Clock::time_point now) {
    if (pending == 1) deadline_ = now + kBatchAge;
    full_ = pending >= kBatchRecords;
  }
  void committed() { full_ = false; }
  bool due(std::int64_t pending, Clock::time_point now) const {
    return pending > 0 && (full_ || now >= deadline_);
  }
  // When the open batch must be committed at the latest.
  const Clock::time_point& deadline() const { return deadline_; }

 private:
  Clock::time_point deadline_{};
  bool full_ = false;
};
