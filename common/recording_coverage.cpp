#include "common/recording_coverage.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// Floor and ceiling of a / b for b > 0, right for negative a too.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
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
  if (std::sscanf(text.c_str(), "%u:%2u:%2u%c", &hours, &minutes, &seconds, &extra) != 3) {
    return false;
  }
  second = std::int64_t{hours} * 3600 + minutes * 60 + seconds;
  return true;
}

bool parseCount(const std::string& text, std::int64_t& value) {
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
  if (name == "step_s") return parseCount(value, day.step) && day.step > 0;
  if (name == "first") return parseClock(value, day.first);
  if (name == "last") return parseClock(value, day.last);
  if (name == "grid") return parseCount(value, day.grid);
  if (name == "whole") {
    day.whole = value == "yes";
    return value == "yes" || value == "no";
  }
  return false;
}

}  // namespace

std::int64_t gridPointsOfDay(std::int64_t step, std::int64_t first) {
  if (step <= 0) return 0;
  const std::int64_t phase = first % step;
  return std::max<std::int64_t>(0, ceilDiv(kRecordedDaySeconds - phase, step));
}

std::int64_t SRecordedDay::gridPointsIn(std::int64_t from, std::int64_t to) const {
  if (step <= 0) return 0;
  const std::int64_t origin = start + first % step;
  const std::int64_t lowest = std::max<std::int64_t>(0, ceilDiv(from - origin, step));
  const std::int64_t highest = std::min(grid, ceilDiv(to - origin, step));
  return std::max<std::int64_t>(0, highest - lowest);
}

std::optional<std::int64_t> SRecordedDay::firstGridPointIn(std::int64_t from,
                                                           std::int64_t to) const {
  if (gridPointsIn(from, to) == 0) return std::nullopt;
  const std::int64_t origin = start + first % step;
  return origin + std::max<std::int64_t>(0, ceilDiv(from - origin, step)) * step;
}

std::optional<std::int64_t> SRecordedDay::lastGridPointIn(std::int64_t from,
                                                          std::int64_t to) const {
  if (gridPointsIn(from, to) == 0) return std::nullopt;
  const std::int64_t origin = start + first % step;
  return origin + (std::min(grid, ceilDiv(to - origin, step)) - 1) * step;
}

std::int64_t SRecordedDay::recordedPointsIn(std::int64_t from, std::int64_t to) const {
  if (samples == 0) return 0;
  return gridPointsIn(std::max(from, start + first), std::min(to, start + last + 1));
}

std::string coverageLine(const SRecordedDay& day) {
  return day.date + " m_blocks=" + std::to_string(day.blocksM) +
         " t_blocks=" + std::to_string(day.blocksT) + " samples=" + std::to_string(day.samples) +
         " step_s=" + std::to_string(day.step) + " first=" + clockText(day.first) +
         " last=" + clockText(day.last) + " grid=" + std::to_string(day.grid) +
         " whole=" + (day.whole ? "yes" : "no");
}

std::optional<std::int64_t> utcMidnight(const std::string& date) {
  int year = 0, month = 0, mday = 0;
  char extra = 0;
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' ||
      std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &year, &month, &mday, &extra) != 3) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = mday;
  const std::time_t midnight = timegm(&fields);
  // timegm rolls 2026-02-30 over into March: such a date does not exist.
  if (fields.tm_year != year - 1900 || fields.tm_mon != month - 1 || fields.tm_mday != mday) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(midnight);
}

bool readCoverage(std::istream& input, std::vector<SRecordedDay>& days, std::string& error) {
  std::string line;
  for (long number = 1; std::getline(input, line); ++number) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream fields(line);
    SRecordedDay day;
    fields >> day.date;
    const auto start = utcMidnight(day.date);
    bool good = start.has_value();
    day.start = start.value_or(0);
    std::string field;
    while (good && fields >> field) good = readField(field, day);
    if (!good || day.step <= 0) {
      error = "line " + std::to_string(number) + " is no recorded day: " + line;
      return false;
    }
    days.push_back(day);
  }
  return true;
}

bool readCoverageFile(const std::string& path, std::vector<SRecordedDay>& days,
                      std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read " + path;
    return false;
  }
  if (!readCoverage(file, days, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
