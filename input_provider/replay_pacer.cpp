/*
 * Turns the count of calls so far into an absolute monotonic due time and sleeps until it; the
 * first call sets the start.
 */
#include "input_provider/replay_pacer.h"

#include <cerrno>

void CReplayPacer::waitForNext() {
  if (rate_ <= 0) return;
  if (sent_ == 0) clock_gettime(CLOCK_MONOTONIC, &start_);
  constexpr std::int64_t kNanosPerSecond = 1000000000;
  // sent_ * 1e9 fits 64 bits for centuries of samples at any rate.
  const std::int64_t offset =
      sent_ / rate_ * kNanosPerSecond + sent_ % rate_ * kNanosPerSecond / rate_;
  ++sent_;
  std::int64_t nanos = start_.tv_nsec + offset % kNanosPerSecond;
  timespec due{};
  due.tv_sec = start_.tv_sec + offset / kNanosPerSecond + nanos / kNanosPerSecond;
  due.tv_nsec = nanos % kNanosPerSecond;
  // The due time is absolute, so a sleep cut short by a signal resumes unchanged.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}
