// stress_charts: the chart pages, or the one-line summaries, of the report
// days in a results database. Days are cut in local time (TZ), as the
// service cuts its protocols.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "history/day_history.h"
#include "history/run_table.h"
#include "history/summary_line.h"
#include "result_recorder/cycle_reader.h"
#include "result_recorder/fatigue_curve.h"
#include "result_recorder/results_reader.h"
#include "stress_charts/chart_folder.h"
#include "stress_charts/cycle_figures.h"
#include "stress_charts/day_page.h"
#include "stress_charts/index_page.h"

namespace {

struct SArguments {
  bool summary = false;
  bool table = false;
  std::string days_range;  // --days FROM..TO
  std::string expect;      // --expect FILE
  std::string curve;       // --curve FILE
  bool interrupted = false;
  std::string database;
  std::string outputFolder;
  std::vector<std::string> days;  // as given
};

void printUsage(const std::string& program) {
  printDiagnosticLine("usage: " + program +
                      " DATABASE_FILE OUTPUT_FOLDER [--day YYYY-MM-DD]... [--curve FILE]");
  printDiagnosticLine("       " + program + " --summary DATABASE_FILE [--day YYYY-MM-DD]...");
  printDiagnosticLine("       " + program +
                      " --table DATABASE_FILE [--days FROM..TO] [--expect COVERAGE_FILE]"
                      " [--interrupted]");
  printDiagnosticLine(
      "Writes OUTPUT_FOLDER/charts/qbx1_YYYY_MM_DD.html for every stored day (or the days");
  printDiagnosticLine(
      "named) and OUTPUT_FOLDER/charts/index.html listing them, printing each path written.");
  printDiagnosticLine(
      "--curve adds the fatigue usage against the curve file to the pages' stress cycles.");
  printDiagnosticLine(
      "Days are local days of TZ. --table prints an emulation run's table of days;");
  printDiagnosticLine("--summary prints one line per day instead:");
  printDiagnosticLine(
      "  YYYY-MM-DD first=HH:MM:SS last=HH:MM:SS samples=N step_s=S gaps=N gap_s=S "
      "over=NODE:S,...|none");
}

// Every complaint of the program is one line on standard error; standard
// output carries only the paths written or the summaries.
void printProblem(const std::string& text) { printDiagnosticLine("stress_charts: " + text); }

bool parseArguments(int argc, char** argv, SArguments& arguments) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--day") {
      if (i + 1 >= argc) return false;
      arguments.days.push_back(argv[++i]);
    } else if (word == "--summary" && i == 1) {
      arguments.summary = true;
    } else if (word == "--table" && i == 1) {
      arguments.table = true;
    } else if ((word == "--days" || word == "--expect") && arguments.table) {
      if (i + 1 >= argc) return false;
      (word == "--days" ? arguments.days_range : arguments.expect) = argv[++i];
    } else if (word == "--curve" && !arguments.summary && !arguments.table &&
               arguments.curve.empty()) {
      if (i + 1 >= argc) return false;
      arguments.curve = argv[++i];
    } else if (word == "--interrupted" && arguments.table) {
      arguments.interrupted = true;
    } else if (word.size() > 1 && word[0] == '-') {
      return false;
    } else {
      positional.push_back(word);
    }
  }
  const bool oneFile = arguments.summary || arguments.table;
  if (positional.size() != (oneFile ? 1u : 2u)) return false;
  if (arguments.table && !arguments.days.empty()) return false;
  arguments.database = positional[0];
  if (!oneFile) arguments.outputFolder = positional[1];
  return true;
}

// The days to chart: the named ones, each once and in order, or every
// stored day. False (with the message printed) for a named day that is no
// date or holds no records, or when the database cannot be read. A stored
// day that is no date (a record stamped beyond any calendar) is named and
// left out; skipped then tells. Named days are looked up one by one, so
// charting a day costs that day whatever else is stored.
bool chooseDays(const SArguments& arguments, CResultsReader& reader, std::vector<SLocalDay>& chosen,
                bool& skipped) {
  const bool named = !arguments.days.empty();
  std::vector<std::string> names = arguments.days;
  std::string error;
  if (!named) {
    std::vector<SStoredDay> stored;
    if (!reader.listDays(stored, error, false)) {
      printProblem(error);
      return false;
    }
    for (const auto& day : stored) names.push_back(day.day);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& name : names) {
    const auto day = parseLocalDay(name);
    if (!day && !named) {
      printProblem("leaving out records of no calendar day ('" + name + "') in " +
                   arguments.database);
      skipped = true;
      continue;
    }
    if (!day) {
      printProblem("not a day (YYYY-MM-DD): " + name);
      return false;
    }
    SDayPlace place;
    if (named && !reader.placeDay(day->start, day->end, place, error)) {
      printProblem(error);
      return false;
    }
    if (named && !place.stored) {
      printProblem("no records of " + name + " in " + arguments.database);
      return false;
    }
    chosen.push_back(*day);
  }
  return true;
}

// --table: the table of an emulation run's days, then the stored days of
// the whole database.
int printTable(const SArguments& arguments, CResultsReader& reader) {
  STableRequest request;
  request.database = arguments.database;
  request.interrupted = arguments.interrupted;
  std::string error;
  if (!arguments.days_range.empty()) {
    // Both ends are needed here, and days the zone has.
    SDayRange range;
    std::string reason;
    if (parseDayRange("--days", arguments.days_range, range, reason) && range.first && range.last) {
      request.from = localDayOfDate(*range.first);
      request.to = localDayOfDate(*range.last);
    }
    if (!request.from || !request.to) {
      printProblem("not a range of days (YYYY-MM-DD..YYYY-MM-DD): " + arguments.days_range);
      return kExitFailure;
    }
  }
  if (!arguments.expect.empty()) {
    request.expect = true;
    if (!readCoverageFile(arguments.expect, request.recording, error)) {
      printProblem(error);
      return kExitFailure;
    }
  }
  STableOutcome outcome;
  std::vector<SStoredDay> stored;
  if (!printRunTable(reader, request, std::cout, outcome, error) ||
      !reader.listDays(stored, error)) {
    std::cout.flush();
    printProblem(error);
    return kExitFailure;
  }
  std::string listing;
  for (const SStoredDay& day : stored) {
    listing += (listing.empty() ? "" : ", ") + day.day + ": " + std::to_string(day.records);
  }
  std::cout << "database:  " << arguments.database
            << " (records per day: " << (listing.empty() ? "none" : listing) << ")\n";
  std::cout.flush();
  if (!std::cout) return kExitFailure;
  // The result of the run's first sample is never sent, so never stored.
  if (request.expect && !request.interrupted && outcome.computed + 1 < outcome.recorded) {
    printProblem(std::to_string(outcome.recorded - 1 - outcome.computed) + " of " +
                 std::to_string(outcome.recorded) + " recorded samples were not computed");
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  SArguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    printUsage(argv[0]);
    return kExitFailure;
  }
  std::string error;
  SFatigueCurve curve;
  const bool withCurve = !arguments.curve.empty();
  if (withCurve && !readFatigueCurve(arguments.curve, curve, error)) {
    printProblem(error);
    return kExitFailure;
  }
  CResultsReader reader;
  if (!reader.open(arguments.database, error)) {
    printProblem(error);
    return kExitFailure;
  }
  if (arguments.table) return printTable(arguments, reader);
  std::vector<SLocalDay> days;
  bool skipped = false;
  if (!chooseDays(arguments, reader, days, skipped)) return kExitFailure;

  CChartFolder folder;
  if (!arguments.summary && !folder.open(arguments.outputFolder, error)) {
    printProblem(error);
    return kExitFailure;
  }
  // A database written before cycles were counted shows none.
  CCycleReader cycleReader(reader);
  bool counted = false;
  if (!arguments.summary && !cycleReader.hasTables(counted, error)) {
    printProblem(error);
    return kExitFailure;
  }
  if (withCurve && !counted) {
    printProblem(arguments.database +
                 ": no cycle tables (written before stress cycles were counted): no usage shown");
  }
  int status = skipped ? kExitFailure : kExitSuccess;
  std::vector<SIndexEntry> index;
  SDayCycles cycles;
  SLoadedDay loaded;
  for (const auto& day : days) {
    if (!loadDay(reader, day, loaded, error)) {
      printProblem(error);
      return kExitFailure;
    }
    const SDayAnalysis& analysis = loaded.analysis;
    if (arguments.summary) {
      std::cout << summaryLine(day, analysis) << '\n';
      continue;
    }
    if (counted &&
        !readDayCycles(cycleReader, day.text(), withCurve ? &curve : nullptr, cycles, error)) {
      printProblem(error);
      return kExitFailure;
    }
    const std::string name = day.fileStem() + ".html";
    if (!folder.write(
            name,
            renderDayPage(loaded.series, analysis, kSigmaRLimit, {}, counted ? &cycles : nullptr),
            error)) {
      printProblem(error);
      status = kExitFailure;
      continue;
    }
    std::cout << folder.path() << '/' << name << '\n';
    index.push_back(indexEntry(day, analysis));
  }
  if (!arguments.summary) {
    SUsageToDate usage;
    if (counted && withCurve && !readUsageToDate(cycleReader, curve, usage, error)) {
      printProblem(error);
      return kExitFailure;
    }
    if (!folder.write("index.html",
                      renderIndexPage(index, kSigmaRLimit, counted && withCurve ? &usage : nullptr),
                      error)) {
      printProblem(error);
      return kExitFailure;
    }
    std::cout << folder.path() << "/index.html\n";
  }
  std::cout.flush();
  return std::cout ? status : kExitFailure;
}
