// A record's time stamp as the event log keeps it: seconds and nanoseconds,
// since the seconds of a record reach beyond what nanoseconds in 64 bits hold.
#pragma once

#include <cstdint>
#include <tuple>

struct STimeStamp {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;  // 0 <= nsec < 1e9

  friend bool operator==(const STimeStamp&, const STimeStamp&) = default;
  friend bool operator<(const STimeStamp& a, const STimeStamp& b) {
    return std::tie(a.sec, a.nsec) < std::tie(b.sec, b.nsec);
  }
  friend bool operator<=(const STimeStamp& a, const STimeStamp& b) { return !(b < a); }
};

inline constexpr std::int64_t kNanosPerSecond = 1000000000;

// t in epoch seconds, as the pages and the live view place a time.
inline double epochTime(const STimeStamp& t) {
  return static_cast<double>(t.sec) + static_cast<double>(t.nsec) * 1e-9;
}

// t plus a non-negative span of nanoseconds.
inline STimeStamp operator+(const STimeStamp& t, std::int64_t nanos) {
  const std::int64_t total = t.nsec + nanos % kNanosPerSecond;
  return {t.sec + nanos / kNanosPerSecond + total / kNanosPerSecond, total % kNanosPerSecond};
}

// b - a in nanoseconds for a <= b, saturating at INT64_MAX for spans of
// centuries.
inline std::int64_t nanosBetween(const STimeStamp& a, const STimeStamp& b) {
  constexpr std::int64_t kMostSeconds = INT64_MAX / kNanosPerSecond - 1;
  const std::int64_t seconds = b.sec - a.sec;
  if (seconds > kMostSeconds) return INT64_MAX;
  return seconds * kNanosPerSecond + (b.nsec - a.nsec);
}

// Seconds from a to b as a double, for lengths shown to people.
inline double secondsBetween(const STimeStamp& a, const STimeStamp& b) {
  return static_cast<double>(b.sec - a.sec) + static_cast<double>(b.nsec - a.nsec) / 1e9;
}
