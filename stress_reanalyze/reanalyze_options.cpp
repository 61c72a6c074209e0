/*
 * Walks the arguments once, left to right, writing option values into the caller's options as they
 * are met and setting folder names aside. The number of folders is checked after the walk, and the
 * two are stored last. The first bad argument ends the walk with its reason in error, so after a
 * false return options may be partly filled.
 */
#include "stress_reanalyze/reanalyze_options.h"

#include <cstdio>
#include <cstdlib>

#include "common/calendar.h"

namespace {

constexpr int kMaxWorkers = 256;

bool parseWorkers(const std::string& text, int& workers) {
  // At most three digits reach atoi, so it cannot overflow: "1000" is refused by its length, "300"
  // by the range check, and "008" counts as 8.
  if (text.empty() || text.size() > 3) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  workers = std::atoi(text.c_str());
  return workers >= 1 && workers <= kMaxWorkers;
}

}  // namespace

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
      // Stepping i here consumes the value, so the loop does not take it for a folder or an option
      // of its own.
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
        // The C library takes a zone it does not know as UTC without a
        // word: the days would be cut in UTC under the name given.
        if (!isKnownTimeZone(value)) {
          error = "--tz: unknown time zone \"" + value +
                  "\" (a name under /usr/share/zoneinfo, e.g. Europe/Berlin)";
          return false;
        }
        options.zone = value;
      } else {
        SDayRange range;
        if (!parseDayRange("--days", value, range, error)) return false;
        // An open end is stored as an empty string, so a repeated --days replaces both ends of the
        // earlier one.
        options.firstDay = range.first ? range.first->text() : "";
        options.lastDay = range.last ? range.last->text() : "";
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
