// result_recorder: the results history of the plant. As the consumer end of
// the service's mode-S output queue it stores every result record in an
// SQLite database (see results_schema.h); its query commands list the
// stored days and export one node's series as CSV (see results_query.h).
//
//   result_recorder DATABASE_FILE [--replace COVERAGE_FILE]
//   result_recorder --list DATABASE_FILE
//   result_recorder --stored DATABASE_FILE COVERAGE_FILE
//   result_recorder --export DATABASE_FILE NODE [--day YYYY-MM-DD]
//   result_recorder --merge [--overwrite] TARGET SHARD...
//   result_recorder --events DATABASE_FILE [--day YYYY-MM-DD] [--node NAME] [--csv]
//   result_recorder --cycles DATABASE_FILE [--day YYYY-MM-DD] [--node NAME] [--csv] [--residue]
//   result_recorder --cycles DATABASE_FILE --histogram [--day YYYY-MM-DD] [--node NAME] [--csv]
//   result_recorder --cycles DATABASE_FILE --settings
//   result_recorder --usage DATABASE_FILE --curve FILE [--days FROM..TO] [--node NAME] [--csv]
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "result_recorder/recorder_console.h"
#include "result_recorder/recorder_run.h"
#include "result_recorder/results_merge.h"
#include "result_recorder/results_query.h"

namespace {

int usage(const std::string& program) {
  printLine("incorrect input parameters");
  printLine("usage:");
  printLine("  " + program + " DATABASE_FILE [--replace COVERAGE_FILE]");
  printLine("  " + program + " --list DATABASE_FILE");
  printLine("  " + program + " --stored DATABASE_FILE COVERAGE_FILE");
  printLine("  " + program + " --export DATABASE_FILE NODE [--day YYYY-MM-DD]");
  printLine("  " + program + " --merge [--overwrite] TARGET SHARD...");
  printLine("  " + program + " --events DATABASE_FILE [--day YYYY-MM-DD] [--node NAME] [--csv]");
  printLine("  " + program +
            " --cycles DATABASE_FILE [--day YYYY-MM-DD] [--node NAME] [--csv] [--residue]");
  printLine("  " + program +
            " --cycles DATABASE_FILE --histogram [--day YYYY-MM-DD] [--node NAME] [--csv]");
  printLine("  " + program + " --cycles DATABASE_FILE --settings");
  printLine("  " + program +
            " --usage DATABASE_FILE --curve FILE [--days FROM..TO] [--node NAME] [--csv]");
  return kExitFailure;
}

// The words after a query's "--X DB": the database, then options each at
// most once, flags and options with a value; false for anything else.
struct SQueryWords {
  std::vector<std::pair<std::string_view, bool*>> flags;
  std::vector<std::pair<std::string_view, std::optional<std::string>*>> values;
};

bool parseQueryWords(const std::vector<std::string>& args, std::string& database,
                     const SQueryWords& words) {
  if (args.size() < 2 || args[1].empty() || args[1][0] == '-') return false;
  database = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    bool taken = false;
    for (const auto& [name, flag] : words.flags) {
      if (args[i] == name && !*flag) taken = *flag = true;
    }
    for (const auto& [name, value] : words.values) {
      if (!taken && args[i] == name && !*value && i + 1 < args.size()) {
        *value = args[++i];
        taken = true;
      }
    }
    if (!taken) return false;
  }
  return true;
}

bool parseEventQuery(const std::vector<std::string>& args, SEventQuery& query) {
  return parseQueryWords(
      args, query.database,
      {{{"--csv", &query.csv}}, {{"--day", &query.day}, {"--node", &query.node}}});
}

// --settings alone, --histogram without --residue.
bool parseCycleQuery(const std::vector<std::string>& args, SCycleQuery& query) {
  if (!parseQueryWords(args, query.database,
                       {{{"--csv", &query.csv},
                         {"--residue", &query.residue},
                         {"--histogram", &query.histogram},
                         {"--settings", &query.settings}},
                        {{"--day", &query.day}, {"--node", &query.node}}})) {
    return false;
  }
  if (query.settings) return args.size() == 3;
  return !(query.histogram && query.residue);
}

// --curve required.
bool parseUsageQuery(const std::vector<std::string>& args, SUsageQuery& query) {
  std::optional<std::string> curve;
  if (!parseQueryWords(args, query.database,
                       {{{"--csv", &query.csv}},
                        {{"--curve", &curve}, {"--days", &query.days}, {"--node", &query.node}}}) ||
      !curve) {
    return false;
  }
  query.curve = *curve;
  return true;
}

// The recorded days of a recording's coverage as time ranges; the records
// of a run over it replace what is stored there. Nothing on a bad file.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> recordedRanges(
    const std::string& coveragePath) {
  std::vector<SRecordedDay> recording;
  std::string error;
  if (!readCoverageFile(coveragePath, recording, error)) {
    printRecorderError(error);
    return std::nullopt;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const SRecordedDay& day : recording) {
    ranges.emplace_back(day.start, day.start + kRecordedDaySeconds);
  }
  return ranges;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string program = argv[0];
  if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') return runRecorder(args[0]);
  if (args.size() == 3 && !args[0].empty() && args[0][0] != '-' && args[1] == "--replace") {
    const auto ranges = recordedRanges(args[2]);
    return ranges ? runRecorder(args[0], *ranges) : kExitFailure;
  }
  if (args.size() == 2 && args[0] == "--list") return listStoredDays(args[1]);
  if (args.size() == 3 && args[0] == "--stored") return countStoredInRecording(args[1], args[2]);
  if (args.size() == 3 && args[0] == "--export") return exportNodeSeries(args[1], args[2], {});
  if (args.size() == 5 && args[0] == "--export" && args[3] == "--day") {
    return exportNodeSeries(args[1], args[2], args[4]);
  }
  if (!args.empty() && args[0] == "--merge") {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool overwrite = std::erase(rest, std::string("--overwrite")) > 0;
    if (rest.size() >= 2) return mergeShards(rest[0], {rest.begin() + 1, rest.end()}, overwrite);
  }
  if (!args.empty() && args[0] == "--events") {
    SEventQuery query;
    if (parseEventQuery(args, query)) return listEvents(query);
  }
  if (!args.empty() && args[0] == "--cycles") {
    SCycleQuery query;
    if (parseCycleQuery(args, query)) return listCycles(query);
  }
  if (!args.empty() && args[0] == "--usage") {
    SUsageQuery query;
    if (parseUsageQuery(args, query)) return listUsage(query);
  }
  return usage(program);
}
