/*
 * Turns a recorded day into its text line and back, and answers how many points of its sample grid
 * fall into a span of epoch seconds. readCoverageFile opens the file and hands the stream to
 * readCoverage, which passes each field to readField and accepts the result only when the closing
 * line counts the same days. The grid queries number the points from 0 at start + first % step and
 * treat spans as half-open, so start, first, step and grid must be set before they are called.
 */
#include "common/recording_coverage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/calendar.h"
#include "common/console_texts.h"
#include "common/safe_open.h"

namespace {

// Floor and ceiling of a / b for b > 0, right for negative a too.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // Integer division cuts toward zero, so a negative a is negated and rounded up first: -7 / 5
  // gives -((7 + 4) / 5) = -2, not -1.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

std::string clockText(std::int64_t second) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(second / 3600),
                static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60));
  return text;
}

bool parseClock(const std::string& text, std::int64_t& second) {
  unsigned hours = 0, minutes = 0, seconds = 0;
  char extra = 0;
  // The trailing %c catches leftover text: "05:00:00x" converts four items and is refused, as is a
  // text with fewer than three numbers.
  if (std::sscanf(text.c_str(), "%u:%2u:%2u%c", &hours, &minutes, &seconds, &extra) != 3) {
    return false;
  }
  second = std::int64_t{hours} * 3600 + minutes * 60 + seconds;
  return true;
}

bool parseCount(const std::string& text, std::int64_t& value) {
  // Eighteen digits always fit into 64 bits, so the loop below cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// One NAME=VALUE field into the day; false for an unknown or bad one.
bool readField(const std::string& field, SRecordedDay& day) {
  const std::size_t equals = field.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = field.substr(0, equals);
  const std::string value = field.substr(equals + 1);
  if (name == "m_blocks") return parseCount(value, day.blocksM);
  if (name == "t_blocks") return parseCount(value, day.blocksT);
  if (name == "samples") return parseCount(value, day.samples);
  // Zero is refused because the grid arithmetic divides by the step.
  if (name == "step_s") return parseCount(value, day.step) && day.step > 0;
  if (name == "first") return parseClock(value, day.first);
  if (name == "last") return parseClock(value, day.last);
  if (name == "grid") return parseCount(value, day.grid);
  if (name == "whole") {
    day.whole = value == "yes";
    return value == "yes" || value == "no";
  }
  // An unknown name spoils the whole line, so a field added to coverageLine needs a branch here
  // too.
  return false;
}

// N of the check's closing line "recording DIR: N day(s), S samples";
// nothing for any other line.
std::optional<std::int64_t> closingDayCount(const std::string& line) {
  if (line.rfind(kCheckTotalPrefix, 0) != 0) return std::nullopt;
  // The last ": " is taken, since the folder name may contain one itself.
  const std::size_t colon = line.rfind(": ");
  if (colon == std::string::npos) return std::nullopt;
  std::istringstream words(line.substr(colon + 2));
  std::string days, dayWord, samples, sampleWord, extra;
  std::int64_t count = 0, ignored = 0;
  if (!(words >> days >> dayWord >> samples >> sampleWord) || (words >> extra) ||
      dayWord != "day(s)," || sampleWord != "samples" || !parseCount(days, count) ||
      !parseCount(samples, ignored)) {
    return std::nullopt;
  }
  return count;
}

}  // namespace

std::int64_t gridPointsOfDay(std::int64_t step, std::int64_t first) {
  if (step <= 0) return 0;
  const std::int64_t phase = first % step;
  // Counts from the phase, not from the first sample: step 7 and first 10 give phase 3 and
  // ceil(86397 / 7) = 12343 points, the last at second 86397.
  return std::max<std::int64_t>(0, ceilDiv(kRecordedDaySeconds - phase, step));
}

std::int64_t SRecordedDay::gridPointsIn(std::int64_t from, std::int64_t to) const {
  if (step <= 0) return 0;
  const std::int64_t origin = start + first % step;
  // Index of the first point at or after from, and below it one past the last point before to.
  // With origin 3 and step 5, the span [4, 14) gives 1 and 3, hence the two points 8 and 13.
  const std::int64_t lowest = std::max<std::int64_t>(0, ceilDiv(from - origin, step));
  const std::int64_t highest = std::min(grid, ceilDiv(to - origin, step));
  // An empty or reversed span, or one outside the day, would come out negative without the lower
  // bound.
  return std::max<std::int64_t>(0, highest - lowest);
}

std::optional<std::int64_t> SRecordedDay::firstGridPointIn(std::int64_t from,
                                                           std::int64_t to) const {
  // Also covers a step of 0, for which the count is 0, so the remainder below never divides by
  // zero.
  if (gridPointsIn(from, to) == 0) return std::nullopt;
  const std::int64_t origin = start + first % step;
  return origin + std::max<std::int64_t>(0, ceilDiv(from - origin, step)) * step;
}

std::optional<std::int64_t> SRecordedDay::lastGridPointIn(std::int64_t from,
                                                          std::int64_t to) const {
  if (gridPointsIn(from, to) == 0) return std::nullopt;
  const std::int64_t origin = start + first % step;
  // The upper index is exclusive, hence the - 1: index 3 in the example of gridPointsIn leads to
  // point 2, which is 3 + 2 * 5 = 13.
  return origin + (std::min(grid, ceilDiv(to - origin, step)) - 1) * step;
}

std::int64_t SRecordedDay::recordedPointsIn(std::int64_t from, std::int64_t to) const {
  // Without samples, first and last may both still be 0, which would pass for one sample at
  // midnight.
  if (samples == 0) return 0;
  // The + 1 keeps the last sample inside the half-open span.
  return gridPointsIn(std::max(from, start + first), std::min(to, start + last + 1));
}

std::string coverageLine(const SRecordedDay& day) {
  // The date must come first: readCoverage knows a day line by its leading digit and takes the
  // first word as the date.
  return day.date + " m_blocks=" + std::to_string(day.blocksM) +
         " t_blocks=" + std::to_string(day.blocksT) + " samples=" + std::to_string(day.samples) +
         " step_s=" + std::to_string(day.step) + " first=" + clockText(day.first) +
         " last=" + clockText(day.last) + " grid=" + std::to_string(day.grid) +
         " whole=" + (day.whole ? "yes" : "no");
}

std::optional<std::int64_t> utcMidnight(const std::string& date) {
  const auto parsed = parseCalendarDate(date);
  if (!parsed) return std::nullopt;
  return utcMidnightOf(*parsed);
}

bool readCoverage(std::istream& input, std::vector<SRecordedDay>& days, std::string& error) {
  std::string line;
  std::string closing;  // the last line that is not empty
  // The caller's vector may already hold days; only those added here are compared with the closing
  // count. After a failure the days added so far stay in it.
  const std::size_t before = days.size();
  for (long number = 1; std::getline(input, line); ++number) {
    // Noted before the skip below, because the closing line does not start with a digit and would
    // be passed over.
    if (!line.empty()) closing = line;
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream fields(line);
    SRecordedDay day;
    fields >> day.date;
    const auto start = utcMidnight(day.date);
    bool good = start.has_value();
    day.start = start.value_or(0);
    std::string field;
    while (good && fields >> field) good = readField(field, day);
    // The step starts at 0, so this also refuses a line that has no step_s field.
    if (!good || day.step <= 0) {
      error = "line " + std::to_string(number) + " is no recorded day: " + line;
      return false;
    }
    days.push_back(day);
  }
  // The check prints its total last: without it the file is cut short, or
  // is no output of the check at all (an empty file would otherwise read as
  // a recording of no days).
  const auto counted = closingDayCount(closing);
  if (!counted || *counted != static_cast<std::int64_t>(days.size() - before)) {
    error = "no complete output of input_provider --check: it must end with \"" +
            std::string(kCheckTotalPrefix) + "DIR: N day(s), S samples\" for its N day lines";
    return false;
  }
  return true;
}

bool readCoverageFile(const std::string& path, std::vector<SRecordedDay>& days,
                      std::string& error) {
  // Opened without blocking and only as a regular file: a FIFO named like
  // the coverage would hold every reader in the open, a directory or a
  // device is no check's output.
  const CFileDescriptor descriptor = openRegularFile(path);
  if (!descriptor.valid()) {
    // openRegularFile sets EINVAL for anything but a regular file, which tells that case from a
    // failed open.
    error = errno == EINVAL ? path + " is not a regular file (the output of input_provider --check)"
                            : "cannot read " + path;
    return false;
  }
  std::ifstream file;
  if (!openStreamOn(file, descriptor)) {
    error = "cannot read " + path;
    return false;
  }
  // A read error ends the line loop just as the end of the file does, so bad() is asked separately
  // and its message replaces the one about an incomplete output.
  if (!readCoverage(file, days, error) || file.bad()) {
    if (file.bad()) error = "cannot read " + path;
    error = path + ": " + error;
    return false;
  }
  return true;
}
