#include "result_recorder/results_query.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include <sys/stat.h>

#include "common/calendar.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "common/result_nodes.h"
#include "result_recorder/database_file.h"
#include "result_recorder/recorder_console.h"
#include "result_recorder/results_reader.h"

namespace {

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
  if (time.nsec != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(time.nsec));
    iso += fraction;
  }
  const long offset = local.tm_gmtoff;
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (100 * 60));
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return iso + zone;
}

std::string clockDuration(double seconds) {
  const long long whole = std::llround(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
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
    fields[4] = clockDuration(event.durationSeconds());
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

}  // namespace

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

int countStoredInRecording(const std::string& databasePath, const std::string& coveragePath) {
  std::vector<SRecordedDay> recording;
  std::string error;
  if (!readCoverageFile(coveragePath, recording, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  struct stat status;
  std::int64_t stored = 0;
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

int exportNodeSeries(const std::string& databasePath, const std::string& nodeName,
                     const std::optional<std::string>& day) {
  const int node = findNode(nodeName);
  if (node < 0) {
    printRecorderError("unknown node " + nodeName +
                       " (a SigmaB or SigmaR name, e.g. 10JEC11SB901)");
    return kExitFailure;
  }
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
  std::printf("time_s,time_ns,local_time,%.*s,%.*s,%.*s_exceeded\n",
              static_cast<int>(names.sigmaBName.size()), names.sigmaBName.data(),
              static_cast<int>(names.sigmaRName.size()), names.sigmaRName.data(),
              static_cast<int>(names.sigmaRName.size()), names.sigmaRName.data());
  const bool read = reader.forEachRow(
      from, to,
      [&](const SResultRow& row) {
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
