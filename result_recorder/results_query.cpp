#include "result_recorder/results_query.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include <sys/stat.h>

#include "common/calendar.h"
#include "common/duration_text.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "common/result_nodes.h"
#include "result_recorder/cycle_reader.h"
#include "result_recorder/database_file.h"
#include "result_recorder/fatigue_curve.h"
#include "result_recorder/recorder_console.h"
#include "result_recorder/results_reader.h"

namespace {

// Gives "?" when the time cannot be converted or the formatted text does not fit in 32 bytes, so a
// listing goes on past such a time.
std::string localTime(std::int64_t sec, const char* format) {
  const time_t time = static_cast<time_t>(sec);
  tm local{};
  char text[32] = "";
  if (localtime_r(&time, &local) == nullptr ||
      std::strftime(text, sizeof text, format, &local) == 0) {
    return "?";
  }
  return text;
}

// The node whose SigmaB or SigmaR name is name, or -1.
int findNode(const std::string& name) {
  for (int node = 0; node < kResultNodeCount; ++node) {
    if (kResultNodes[node].sigmaBName == name || kResultNodes[node].sigmaRName == name) return node;
  }
  return -1;
}

// [from, to) of the local day "YYYY-MM-DD" (the report calendar's); false
// for anything else.
bool localDayRange(const std::string& day, std::int64_t& from, std::int64_t& to) {
  const auto local = parseLocalDay(day);
  if (!local) return false;
  from = local->start;
  to = local->end;
  return true;
}

// NaN is the one value unequal to itself; it prints nothing and leaves the CSV field empty.
// Seventeen significant digits are enough to read back the same double.
void printValue(double value) {
  if (value == value) std::printf("%.17g", value);
}

// "2024-03-07T14:00:00+00:00" in local time; nanoseconds only when there
// are any.
std::string isoTime(const STimeStamp& time) {
  const time_t seconds = static_cast<time_t>(time.sec);
  tm local{};
  char text[64] = "";
  if (localtime_r(&seconds, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
    return "?";
  }
  std::string iso = text;
  // The nine-digit padding keeps the fraction's place value: 5000000 ns gives ".005000000".
  if (time.nsec != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(time.nsec));
    iso += fraction;
  }
  const long offset = local.tm_gmtoff;
  // The sign is taken off here and printed separately, so the division works on a positive number:
  // an offset of -12600 s gives 210 minutes and "-03:30". The modulus keeps the hours at two
  // digits, and odd seconds of an offset are dropped.
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (100 * 60));
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return iso + zone;
}

void printEvent(const SLimitEvent& event, bool csv) {
  const bool gap = event.kind == EEventKind::kGap;
  const std::string none = csv ? "" : "-";
  const char separator = csv ? ',' : ' ';
  char number[64];
  std::string fields[9];
  fields[0] = std::string(eventKindName(event.kind));
  fields[1] = gap ? none : std::string(kResultNodes[event.node].sigmaRName);
  fields[2] = isoTime(event.start);
  fields[3] = event.active() ? none : isoTime(event.end);
  if (csv) {
    std::snprintf(number, sizeof number, "%.9g", event.durationSeconds());
    fields[4] = number;
  } else {
    fields[4] = durationText(event.durationSeconds());
  }
  fields[5] = event.active() ? std::string("active") : std::string(eventEndName(event.endedBy));
  fields[6] = gap ? none : std::to_string(event.records);
  if (gap || std::isnan(event.peak)) {
    fields[7] = none;
  } else {
    std::snprintf(number, sizeof number, csv ? "%.17g" : "%.3f", event.peak);
    fields[7] = number;
  }
  fields[8] = gap ? none : isoTime(event.peakTime);
  std::string line = fields[0];
  for (int i = 1; i < 9; ++i) line += separator + fields[i];
  std::printf("%s\n", line.c_str());
}

// The shortest text that reads back as value: settings and bin edges.
std::string shortest(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the length has to come from result.ptr. The value 0.1
  // gives "0.1", where %.17g would give 0.10000000000000001.
  return std::string(text, result.ptr);
}

// Text with a comma, quote or newline is wrapped in quotes and its inner quotes are doubled: A,"B"
// becomes "A,""B""". Other text passes unchanged.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A count other than 1 is printed as 0.5, a half cycle. Both formats share one argument list, so
// their conversions must stay in the same order and of the same types. The name goes through %s
// and therefore has to end in a zero byte.
void printCycle(const SStressCycle& cycle, bool csv) {
  const char* name = kResultNodes[cycle.node].sigmaRName.data();
  const std::string day = cycle.day.empty() ? (csv ? "" : "-") : cycle.day;
  const char* count = cycle.count == 1 ? "1" : "0.5";
  std::printf(csv ? "%s,%s,%.17g,%.17g,%s,%s,%s\n" : "%s %s %.3f %.3f %s %s %s\n", name,
              day.c_str(), cycle.range, cycle.mean, count, isoTime(cycle.start).c_str(),
              isoTime(cycle.end).c_str());
}

// The node of --node (SigmaB or SigmaR name) into node; false with the
// message printed.
bool queryNode(const std::optional<std::string>& name, int& node) {
  // -1 stands for no restriction to a node; listUsage relies on this when it skips nodes.
  node = -1;
  if (!name) return true;
  node = findNode(*name);
  if (node >= 0) return true;
  printRecorderError("unknown node " + *name + " (a SigmaB or SigmaR name, e.g. 10JEC11SB901)");
  return false;
}

// For callers that pass the day on as text and need no time range.
bool validDay(const std::string& day) {
  std::int64_t from = 0, to = 0;
  return localDayRange(day, from, to);
}

// "FROM..TO", either end may be left out; false with the message printed.
bool queryDays(const std::optional<std::string>& days, SCycleScope& scope) {
  // No option leaves the scope open at both ends, and so does "..". A single day without the dots
  // is refused.
  if (!days) return true;
  const auto dots = days->find("..");
  bool valid = dots != std::string::npos;
  if (valid) {
    const std::string from = days->substr(0, dots);
    const std::string to = days->substr(dots + 2);
    if (!from.empty()) scope.fromDay = from;
    if (!to.empty()) scope.toDay = to;
    // Comparing the days as text gives their date order, because year, month and day stand in that
    // order with fixed widths. On a refusal the scope may already hold one or both ends, so the
    // caller must not go on to use it.
    valid = (from.empty() || validDay(from)) && (to.empty() || validDay(to)) &&
            !(scope.fromDay && scope.toDay && *scope.fromDay > *scope.toDay);
  }
  if (!valid) {
    printRecorderError("invalid days " + *days + " (expected YYYY-MM-DD..YYYY-MM-DD)");
  }
  return valid;
}

// printf may only fill a buffer, so a full disk or a closed pipe can first show up at this flush.
bool flushed(const char* what) {
  if (std::fflush(stdout) == 0) return true;
  printRecorderError(std::string("cannot write the ") + what);
  return false;
}

}  // namespace

// Prints one line per stored day: the day, its record count and the local clock times of its first
// and last record. A database without days prints nothing and still succeeds.
int listStoredDays(const std::string& databasePath) {
  CResultsReader reader;
  std::vector<SStoredDay> days;
  std::string error;
  if (!reader.open(databasePath, error) || !reader.listDays(days, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  for (const SStoredDay& day : days) {
    std::printf("%s %lld %s %s\n", day.day.c_str(), static_cast<long long>(day.records),
                localTime(day.firstSec, "%H:%M:%S").c_str(),
                localTime(day.lastSec, "%H:%M:%S").c_str());
  }
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

// Prints how many stored rows fall within the recorded days of the coverage file. The coverage
// file is read first, so a bad one fails even when there is no database.
int countStoredInRecording(const std::string& databasePath, const std::string& coveragePath) {
  std::vector<SRecordedDay> recording;
  std::string error;
  if (!readCoverageFile(coveragePath, recording, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  struct stat status;
  std::int64_t stored = 0;
  // lstat looks at the path itself, so a link that leads nowhere still goes through the file check
  // instead of counting as absent. When lstat finds nothing, the answer is 0.
  if (lstat(databasePath.c_str(), &status) == 0) {
    // The file a run would write into: refused here exactly as the recorder
    // would refuse to write it, before it is read at all.
    SDatabaseFile checked;
    if (!checkDatabaseFile(databasePath, EDatabaseAccess::kWrite, checked, error)) {
      printRecorderError(error);
      return kExitFailure;
    }
    CResultsReader reader;
    if (!reader.open(databasePath, error)) {
      printRecorderError(error);
      return kExitFailure;
    }
    for (const SRecordedDay& day : recording) {
      std::int64_t count = 0;
      // The window has a fixed length from the recorded day's own start, unlike the local days of
      // localDayRange, which take their end from the calendar. Counts are simply added, so a row
      // lying in two windows would count twice.
      if (!reader.countRows(day.start, day.start + kRecordedDaySeconds, count, error)) {
        printRecorderError(error);
        return kExitFailure;
      }
      stored += count;
    }
  }
  std::printf("%lld\n", static_cast<long long>(stored));
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
}

// Prints one node's values as CSV, for one local day or for the whole history. SigmaB and SigmaR
// names select the same node, and both values are printed whichever was given.
int exportNodeSeries(const std::string& databasePath, const std::string& nodeName,
                     const std::optional<std::string>& day) {
  const int node = findNode(nodeName);
  if (node < 0) {
    printRecorderError("unknown node " + nodeName +
                       " (a SigmaB or SigmaR name, e.g. 10JEC11SB901)");
    return kExitFailure;
  }
  // The widest limits stand for the whole history; a valid day replaces both.
  std::int64_t from = std::numeric_limits<std::int64_t>::min();
  std::int64_t to = std::numeric_limits<std::int64_t>::max();
  if (day && !localDayRange(*day, from, to)) {
    printRecorderError("invalid day " + *day + " (expected YYYY-MM-DD)");
    return kExitFailure;
  }
  CResultsReader reader;
  std::string error;
  if (!reader.open(databasePath, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  const SResultNode& names = kResultNodes[node];
  // The names are printed with their explicit lengths, so these columns do not depend on a
  // terminating zero.
  std::printf("time_s,time_ns,local_time,%.*s,%.*s,%.*s_exceeded\n",
              static_cast<int>(names.sigmaBName.size()), names.sigmaBName.data(),
              static_cast<int>(names.sigmaRName.size()), names.sigmaRName.data(),
              static_cast<int>(names.sigmaRName.size()), names.sigmaRName.data());
  const bool read = reader.forEachRow(
      from, to,
      [&](const SResultRow& row) {
        // time_s and time_ns identify the row exactly. The local time is for reading: it has no
        // offset, so the hour repeated when clocks go back appears twice with the same text.
        std::printf("%lld,%lld,%s,", static_cast<long long>(row.sec),
                    static_cast<long long>(row.nsec),
                    localTime(row.sec, "%Y-%m-%d %H:%M:%S").c_str());
        printValue(row.nodes[node].sigmaB);
        std::putchar(',');
        printValue(row.nodes[node].sigmaR);
        std::printf(",%d\n", static_cast<int>(row.nodes[node].exceeded));
      },
      error);
  if (!read) {
    printRecorderError(error);
    return kExitFailure;
  }
  if (std::fflush(stdout) != 0) {
    printRecorderError("cannot write the series");
    return kExitFailure;
  }
  return kExitSuccess;
}

// Without a node the query passes -1 to the reader, and without a day the widest time limits.
int listEvents(const SEventQuery& query) {
  int node = -1;
  if (query.node) {
    node = findNode(*query.node);
    if (node < 0) {
      printRecorderError("unknown node " + *query.node +
                         " (a SigmaB or SigmaR name, e.g. 10JEC11SB901)");
      return kExitFailure;
    }
  }
  std::int64_t from = std::numeric_limits<std::int64_t>::min();
  std::int64_t to = std::numeric_limits<std::int64_t>::max();
  if (query.day && !localDayRange(*query.day, from, to)) {
    printRecorderError("invalid day " + *query.day + " (expected YYYY-MM-DD)");
    return kExitFailure;
  }
  CResultsReader reader;
  std::string error;
  if (!reader.open(query.database, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  // The header waits until the database has opened, so a refused file prints nothing, but comes
  // before the events, so a query that finds none still yields a valid CSV table.
  if (query.csv) std::printf("kind,node,start,end,duration_s,ended_by,records,peak,peak_time\n");
  if (!reader.forEachEvent(
          from, to, node, [&](const SLimitEvent& event) { printEvent(event, query.csv); }, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  if (std::fflush(stdout) != 0) {
    printRecorderError("cannot write the events");
    return kExitFailure;
  }
  return kExitSuccess;
}

// Runs one of three modes: settings wins over histogram, and the plain cycle list is what remains.
// A wrong node or day is refused in settings mode too, although the settings do not depend on
// them. The residue option has an effect in the plain list alone.
int listCycles(const SCycleQuery& query) {
  SCycleScope scope;
  if (!queryNode(query.node, scope.node)) return kExitFailure;
  if (query.day) {
    if (!validDay(*query.day)) {
      printRecorderError("invalid day " + *query.day + " (expected YYYY-MM-DD)");
      return kExitFailure;
    }
    // A single day is a scope whose two ends are the same.
    scope.fromDay = scope.toDay = query.day;
  }
  CResultsReader reader;
  std::string error;
  if (!reader.open(query.database, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  CCycleReader cycles(reader);
  bool read = true;
  if (query.settings) {
    SCycleSettings settings;
    read = cycles.settings(settings, error);
    if (read) {
      std::printf("gate=%s significant=%s bin=%s\n", shortest(settings.gate).c_str(),
                  shortest(settings.significant).c_str(), shortest(settings.bin).c_str());
    }
  } else if (query.histogram) {
    // headed delays the CSV header until the first bin arrives, so a read that fails before it
    // prints no header. A successful read without bins gets its header after the loop.
    bool headed = false;
    read = cycles.forEachBin(
        scope,
        [&](const SCycleBin& bin) {
          if (query.csv && !headed) std::printf("node,day,range_from,range_to,count\n");
          headed = true;
          std::printf(query.csv ? "%s,%s,%s,%s,%lld\n" : "%s %s %s %s %lld\n",
                      kResultNodes[bin.node].sigmaRName.data(), bin.day.c_str(),
                      shortest(bin.rangeFrom).c_str(), shortest(bin.rangeTo).c_str(),
                      static_cast<long long>(bin.count));
        },
        error);
    if (read && query.csv && !headed) std::printf("node,day,range_from,range_to,count\n");
  } else {
    // The header only once the tables are known to be there: a refused
    // file prints nothing on standard output.
    bool present = false;
    read = cycles.hasTables(present, error);
    if (read && present && query.csv) std::printf("node,day,range,mean,count,start,end\n");
    const auto print = [&](const SStressCycle& cycle) { printCycle(cycle, query.csv); };
    // Missing tables are not an error at this point: present suppresses the header, while the
    // result of forEachCycle decides whether the query fails.
    read = read && cycles.forEachCycle(scope, print, error);
    if (read && query.residue) {
      // fromDay is left unset on purpose of the scope: with a single day given, the cycles are
      // those of that day, but the residue is requested for the history up to and including it.
      SCycleScope residueScope;
      residueScope.toDay = scope.toDay;
      residueScope.node = scope.node;
      read = cycles.forEachResidueHalfCycle(residueScope, print, error);
    }
  }
  if (!read) {
    // Lines already printed are pushed out first, so they come before the error message when both
    // streams go to the same terminal.
    std::fflush(stdout);
    printRecorderError(error);
    return kExitFailure;
  }
  return flushed("cycles") ? kExitSuccess : kExitFailure;
}

// Prints the usage of the stored cycles under a given fatigue curve, for one node or for the full
// node table. The curve is read before the database is opened, so a bad curve file is reported
// first.
int listUsage(const SUsageQuery& query) {
  SCycleScope scope;
  if (!queryNode(query.node, scope.node) || !queryDays(query.days, scope)) return kExitFailure;
  SFatigueCurve curve;
  std::string error;
  if (!readFatigueCurve(query.curve, curve, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  CResultsReader reader;
  if (!reader.open(query.database, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  CCycleReader cycles(reader);
  CNodeUsages usages;
  if (!cycles.usage(scope, curve, usages, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  // The curve's name is free text and may hold a comma, so it is quoted for CSV. Name and SHA-256
  // go out with the numbers, so a result can be traced to the curve that gave it.
  const std::string curveName = query.csv ? csvField(curve.name) : curve.name;
  if (query.csv) {
    std::printf("node,closed_usage,residue_usage,total_usage,curve,curve_sha256\n");
  } else {
    std::printf("curve %s sha256 %s\n", curveName.c_str(), curve.sha256.c_str());
  }
  for (int node = 0; node < kResultNodeCount; ++node) {
    // usages is indexed by node number, so a restriction skips entries and does not shift them.
    // Without one, nodes that have zero usage get their line as well.
    if (scope.node >= 0 && node != scope.node) continue;
    const SNodeUsage& usage = usages[static_cast<std::size_t>(node)];
    const char* name = kResultNodes[node].sigmaRName.data();
    if (query.csv) {
      std::printf("%s,%.17g,%.17g,%.17g,%s,%s\n", name, usage.closed, usage.residue, usage.total(),
                  curveName.c_str(), curve.sha256.c_str());
    } else {
      // The text form rounds to six significant digits; the CSV form keeps seventeen for further
      // calculation.
      std::printf("%s %.6g %.6g %.6g\n", name, usage.closed, usage.residue, usage.total());
    }
  }
  return flushed("usage") ? kExitSuccess : kExitFailure;
}
