#include "stress_reanalyze/reanalyze_progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/duration_text.h"

void CProgressLine::start(std::size_t days) {
  display_ = CProgressDisplay(::isatty(STDOUT_FILENO) == 1);
  days_ = days;
  started_ = Clock::now();
#ifdef STRESS_REANALYZE_TEST_HOOKS
  if (const char* stop = std::getenv("STRESS_REANALYZE_STOP_AFTER_DAYS")) {
    char* end = nullptr;
    const unsigned long days = std::strtoul(stop, &end, 10);
    if (end != stop && *end == '\0') stopAfter_ = days;
  }
#endif
  stopIfAsked();
}

void CProgressLine::stopIfAsked() const {
  if (stopAfter_ && *stopAfter_ == done_) std::raise(SIGSTOP);
}

std::string CProgressLine::text() const {
  const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
  const double rate = elapsed > 0 ? static_cast<double>(samples_) / elapsed : 0.0;
  const double left =
      done_ > 0 ? elapsed / static_cast<double>(done_) * static_cast<double>(days_ - done_) : 0.0;
  char line[160];
  std::snprintf(line, sizeof line, "days done %zu of %zu (%s), %.0f samples/s, %s left", done_,
                days_, lastDay_.c_str(), rate, durationText(left).c_str());
  return line;
}

void CProgressLine::dayDone(const std::string& day, std::int64_t samples) {
  ++done_;
  samples_ += samples;
  lastDay_ = day;
  display_.show(text(), done_ == days_);
  stopIfAsked();
}

void CProgressLine::note(const std::string& line) { display_.note(line, text()); }

void CProgressLine::end() { display_.end(); }
