// Paces the replay to a fixed number of samples per second, so a person can
// watch a recording go by (the live view). The k-th sample is due at
// start + k / rate on the monotonic clock: a send that was slow is made up
// by the next ones instead of shifting every later sample.
#pragma once

#include <cstdint>
#include <ctime>

class CReplayPacer {
 public:
  // rate 0: no pacing, as fast as the queue takes the samples.
  explicit CReplayPacer(std::int64_t rate = 0) : rate_(rate) {}
  // Waits until the next sample is due.
  void waitForNext();

 private:
  std::int64_t rate_;
  std::int64_t sent_ = 0;
  timespec start_{};
};
