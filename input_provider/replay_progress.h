// input_provider --progress COVERAGE LOG: the emulation's progress line.
// Reads the replay's output on standard input, appends every line of it to
// LOG, and turns its file and hourly lines into one line of progress on
// standard output ("day 2 of 2 (2024-03-08): 50% of the recording, 86000
// samples/s, 0:00:01 left"): redrawn in place on a terminal, otherwise a
// plain line as each day starts and at most every ten seconds. COVERAGE is
// this recording's check (--check), which gives the days and their samples.
//
// It reads to the end of its input whatever happens, so the replay writing
// into it is never stopped by a closed pipe; a coverage it cannot read
// leaves the counts out (said once on standard error).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/progress_display.h"
#include "common/recording_coverage.h"

// Where the replay is: the samples of the days before the one in hand, and
// of that day those before the last hour the replay told.
class CReplayProgress {
 public:
  using CClock = std::chrono::steady_clock;

  explicit CReplayProgress(std::vector<SRecordedDay> days);
  // The replay began the day of this M file.
  void startDay(const std::string& mPath);
  void reachHour(std::int64_t hour) { hour_ = hour; }
  // "day N of D (DATE): P% of the recording", and once samples are done
  // their rate and the time left at that rate.
  std::string text(CClock::time_point now = CClock::now()) const;
  // The line, and as a plain line always when a day has begun since the
  // last one shown.
  void show(CProgressDisplay& display);

 private:
  std::vector<SRecordedDay> days_;
  std::int64_t total_ = 0;
  std::int64_t before_ = 0;
  std::size_t dayNumber_ = 0;
  std::int64_t hour_ = 0;
  const SRecordedDay* current_ = nullptr;
  CClock::time_point started_ = CClock::now();
  bool dayBegun_ = true;
};

int showReplayProgress(const std::string& coveragePath, const std::string& logPath);
