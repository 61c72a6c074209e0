// The progress line of a re-analysis: days done of N, samples per second
// and the time left. On a terminal it is redrawn in place; otherwise it is a
// plain line at most every 10 s (and for the last day).
//
// The points where it counts a day stored are also where tests interrupt a
// run: in a test build, with STRESS_REANALYZE_STOP_AFTER_DAYS=N in its environment the run
// stops itself (SIGSTOP) once N days are stored, 0 before the first, so a
// test sends its signal at a moment it knows instead of one it guesses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/progress_display.h"

class CProgressLine {
 public:
  void start(std::size_t days);
  void dayDone(const std::string& day, std::int64_t samples);
  // A line of its own, above the progress line.
  void note(const std::string& line);
  void end();

 private:
  using Clock = std::chrono::steady_clock;
  std::string text() const;
  void stopIfAsked() const;

  CProgressDisplay display_;
  std::size_t days_ = 0;
  std::size_t done_ = 0;
  std::int64_t samples_ = 0;
  std::string lastDay_;
  std::optional<std::size_t> stopAfter_;
  Clock::time_point started_;
};
