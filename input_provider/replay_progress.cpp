#include "input_provider/replay_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console_line.h"
#include "common/console_texts.h"
#include "common/duration_text.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "input_provider/file_date.h"

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;

// rest keeps its room from line to line.
bool startsWith(const std::string& line, std::string_view prefix, std::string& rest) {
  if (!line.starts_with(prefix)) return false;
  rest.assign(line, prefix.size());
  return true;
}

}  // namespace

CReplayProgress::CReplayProgress(std::vector<SRecordedDay> days) : days_(std::move(days)) {
  for (const SRecordedDay& day : days_) total_ += day.samples;
}

void CReplayProgress::startDay(const std::string& mPath) {
  before_ += current_ ? current_->samples : 0;
  ++dayNumber_;
  hour_ = 0;
  current_ = nullptr;
  const std::int64_t date = get_DateFromFileName(mPath);
  for (const SRecordedDay& day : days_) {
    if (date != 0 && day.start == date) current_ = &day;
  }
  dayBegun_ = true;
}

std::string CReplayProgress::text(CClock::time_point now) const {
  std::int64_t done = before_;
  if (current_) {
    const std::int64_t from = current_->start;
    done += std::min(current_->samples,
                     current_->recordedPointsIn(from, from + hour_ * kSecondsPerHour));
  }
  done = std::min(done, total_);
  std::string text = "day " + std::to_string(dayNumber_) + " of " + std::to_string(days_.size()) +
                     (current_ ? " (" + current_->date + ")" : std::string()) + ": " +
                     std::to_string(total_ > 0 ? done * 100 / total_ : 100) + "% of the recording";
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(now - started_).count();
  if (done > 0 && elapsed > 0) {
    text += ", " + std::to_string(done * 1000000 / elapsed) + " samples/s, " +
            durationText(static_cast<double>((total_ - done) * elapsed / done / 1000000)) + " left";
  }
  return text;
}

void CReplayProgress::show(CProgressDisplay& display) {
  display.show(text(), dayBegun_);
  dayBegun_ = false;
}

int showReplayProgress(const std::string& coveragePath, const std::string& logPath) {
  std::vector<SRecordedDay> days;
  std::string error;
  if (!readCoverageFile(coveragePath, days, error)) {
    printDiagnosticLine("input_provider --progress: " + error);
    days.clear();
  }
  std::ofstream log(logPath, std::ios::app);
  if (!log) printDiagnosticLine("input_provider --progress: cannot write " + logPath);
  CProgressDisplay display(::isatty(STDOUT_FILENO) == 1);
  CReplayProgress progress(std::move(days));
  std::string line;
  std::string rest;
  while (std::getline(std::cin, line)) {
    log << line << '\n' << std::flush;
    if (startsWith(line, kReplayFileLine, rest)) {
      progress.startDay(rest);
    } else if (startsWith(line, kReplayHourLine, rest)) {
      const bool number = !rest.empty() && rest.size() < 6 &&
                          rest.find_first_not_of("0123456789") == std::string::npos;
      progress.reachHour(number ? std::stoll(rest) : 0);
    } else {
      continue;
    }
    progress.show(display);
  }
  if (display.terminal()) printText("\n");
  return kExitSuccess;
}
