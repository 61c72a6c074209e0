// The stress cycles the page of now shows: per node the cycles of the
// newest record's day and (with a curve file) the fatigue usage to date.
// Read on a connection of its own, apart from the watcher of the records:
// summing a long history's cycles costs more than a look at new records,
// so it is done at most every kCycleRefreshSeconds, and only after the
// records changed.
#pragma once

#include <optional>
#include <string>

#include "result_recorder/fatigue_curve.h"
#include "stress_charts/day_cycles.h"
#include "stress_view/live_snapshot.h"

inline constexpr double kCycleRefreshSeconds = 5;

struct SLiveCycles {
  bool counted = false;  // the database has cycle tables and they were read
  std::string day;       // YYYY-MM-DD of the newest record
  SDayCycles today;
  bool withCurve = false;
  SUsageToDate toDate;  // with a curve
};

class CLiveCycles {
 public:
  CLiveCycles(std::string path, std::optional<SFatigueCurve> curve);

  // Reads the cycles again when the records changed since the last read and
  // it is time (steadyNow: seconds of the steady clock); true when the
  // facts changed.
  bool refresh(const SLiveSnapshot& snapshot, double steadyNow);
  const SLiveCycles& facts() const { return facts_; }

 private:
  bool read(const SLiveSnapshot& snapshot, SLiveCycles& facts, std::string& error) const;

  std::string path_;
  std::optional<SFatigueCurve> curve_;
  SLiveCycles facts_;
  bool readOnce_ = false;
  std::uint64_t readVersion_ = 0;
  double readAt_ = 0;
};
