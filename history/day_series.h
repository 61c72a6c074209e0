// One report day of stored results held as columns: the sample times and,
// per reported node, SigmaR at each sample (NaN where missing). Times are
// seconds since the local day's start, so a whole day fits a double with
// sub-microsecond resolution.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/calendar.h"
#include "common/result_nodes.h"

// A record's time as seconds since the start of its local day: the time
// axis of every series of a day.
inline double secondsOfDay(const SLocalDay& day, std::int64_t sec, std::int64_t nsec) {
  return static_cast<double>(sec - day.start) + static_cast<double>(nsec) * 1e-9;
}

struct SDaySeries {
  SLocalDay day;
  std::vector<double> times;  // ascending
  std::array<std::vector<double>, kResultNodeCount> sigmaR;

  // Appends one stored record; records must come in time order.
  void add(std::int64_t sec, std::int64_t nsec,
           const std::array<SNodeValues, kResultNodeCount>& nodes);
  std::size_t size() const { return times.size(); }
};
