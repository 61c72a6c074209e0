#include "stress_reanalyze/reanalyze_options.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxWorkers = 256;

bool parseWorkers(const std::string& text, int& workers) {
  if (text.empty() || text.size() > 3) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  workers = std::atoi(text.c_str());
  return workers >= 1 && workers <= kMaxWorkers;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

bool isCalendarDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  }
  const int year = std::atoi(text.substr(0, 4).c_str());
  const int month = std::atoi(text.substr(5, 2).c_str());
  const int day = std::atoi(text.substr(8, 2).c_str());
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
  const int last = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  return day <= last;
}

bool parseReanalyzeOptions(const std::vector<std::string>& args, SReanalyzeOptions& options,
                           std::string& error) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--overwrite") {
      options.overwrite = true;
    } else if (arg == "-j" || arg == "--days" || arg == "--tz") {
      if (!hasValue) {
        error = arg + " needs a value";
        return false;
      }
      const std::string& value = args[++i];
      if (arg == "-j") {
        if (!parseWorkers(value, options.workers)) {
          error = "-j wants a number of workers from 1 to 256, not \"" + value + "\"";
          return false;
        }
      } else if (arg == "--tz") {
        if (value.empty()) {
          error = "--tz wants a zone name such as Europe/Berlin";
          return false;
        }
        options.zone = value;
      } else {
        const std::size_t dots = value.find("..");
        if (dots == std::string::npos) {
          error = "--days wants FROM..TO (YYYY-MM-DD..YYYY-MM-DD), not \"" + value + "\"";
          return false;
        }
        options.firstDay = value.substr(0, dots);
        options.lastDay = value.substr(dots + 2);
        if ((!options.firstDay.empty() && !isCalendarDay(options.firstDay)) ||
            (!options.lastDay.empty() && !isCalendarDay(options.lastDay))) {
          error = "--days: \"" + value + "\" holds a day that is no calendar date";
          return false;
        }
        if (!options.firstDay.empty() && !options.lastDay.empty() &&
            options.lastDay < options.firstDay) {
          error = "--days: " + options.lastDay + " comes before " + options.firstDay;
          return false;
        }
      }
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    error = "wants a recording folder and an output folder";
    return false;
  }
  options.recordingDir = positional[0];
  options.outDir = positional[1];
  return true;
}
