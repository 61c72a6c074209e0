// stress_charts: the chart pages, or the one-line summaries, of the report
// days in a results database. Days are cut in local time (TZ), as the
// service cuts its protocols.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "result_recorder/results_reader.h"
#include "stress_charts/chart_folder.h"
#include "stress_charts/day_analysis.h"
#include "stress_charts/day_events.h"
#include "stress_charts/day_page.h"
#include "stress_charts/index_page.h"
#include "stress_charts/summary_line.h"

namespace {

struct SArguments {
  bool summary = false;
  std::string database;
  std::string outputFolder;
  std::vector<std::string> days;  // as given
};

void printUsage(const std::string& program) {
  printDiagnosticLine("usage: " + program + " DATABASE_FILE OUTPUT_FOLDER [--day YYYY-MM-DD]...");
  printDiagnosticLine("       " + program + " --summary DATABASE_FILE [--day YYYY-MM-DD]...");
  printDiagnosticLine(
      "Writes OUTPUT_FOLDER/charts/qbx1_YYYY_MM_DD.html for every stored day (or the days");
  printDiagnosticLine(
      "named) and OUTPUT_FOLDER/charts/index.html listing them, printing each path written.");
  printDiagnosticLine("Days are local days of TZ. --summary prints one line per day instead:");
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
    } else if (word.size() > 1 && word[0] == '-') {
      return false;
    } else {
      positional.push_back(word);
    }
  }
  if (positional.size() != (arguments.summary ? 1u : 2u)) return false;
  arguments.database = positional[0];
  if (!arguments.summary) arguments.outputFolder = positional[1];
  return true;
}

// The days to chart: the named ones, each once and in order, or every
// stored day. False (with the message printed) for a named day that is no
// date or holds no records. A stored day that is no date (a record stamped
// beyond any calendar) is named and left out; skipped then tells.
bool chooseDays(const SArguments& arguments, const std::vector<SStoredDay>& stored,
                std::vector<SLocalDay>& chosen, bool& skipped) {
  const bool named = !arguments.days.empty();
  std::vector<std::string> names = arguments.days;
  if (!named) {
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
    const bool isStored = std::any_of(stored.begin(), stored.end(),
                                      [&](const SStoredDay& s) { return s.day == name; });
    if (!isStored) {
      printProblem("no records of " + name + " in " + arguments.database);
      return false;
    }
    chosen.push_back(*day);
  }
  return true;
}

bool readDay(CResultsReader& reader, const SLocalDay& day, SDaySeries& series, std::string& error) {
  series = SDaySeries{day, {}, {}};
  return reader.forEachRow(
      day.start, day.end, [&](const SResultRow& row) { series.add(row.sec, row.nsec, row.nodes); },
      error);
}

}  // namespace

int main(int argc, char** argv) {
  SArguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    printUsage(argv[0]);
    return kExitFailure;
  }
  std::string error;
  CResultsReader reader;
  std::vector<SStoredDay> stored;
  if (!reader.open(arguments.database, error) || !reader.listDays(stored, error)) {
    printProblem(error);
    return kExitFailure;
  }
  std::vector<SLocalDay> days;
  bool skipped = false;
  if (!chooseDays(arguments, stored, days, skipped)) return kExitFailure;

  CChartFolder folder;
  if (!arguments.summary && !folder.open(arguments.outputFolder, error)) {
    printProblem(error);
    return kExitFailure;
  }
  int status = skipped ? kExitFailure : kExitSuccess;
  std::vector<SIndexEntry> index;
  SDaySeries series;
  for (const auto& day : days) {
    if (!readDay(reader, day, series, error)) {
      printProblem(error);
      return kExitFailure;
    }
    SDayAnalysis analysis = analyzeDay(series);
    // The stretches are the event log's, so every view of the history
    // tells the same stretches.
    std::vector<SLimitEvent> events;
    if (!reader.forEachEvent(
            day.start, day.end, -1, [&](const SLimitEvent& event) { events.push_back(event); },
            error)) {
      printProblem(error);
      return kExitFailure;
    }
    applyEvents(analysis, day, events);
    if (arguments.summary) {
      std::cout << summaryLine(day, analysis) << '\n';
      continue;
    }
    const std::string name = day.fileStem() + ".html";
    if (!folder.write(name, renderDayPage(series, analysis), error)) {
      printProblem(error);
      status = kExitFailure;
      continue;
    }
    std::cout << folder.path() << '/' << name << '\n';
    index.push_back(indexEntry(day, analysis));
  }
  if (!arguments.summary) {
    if (!folder.write("index.html", renderIndexPage(index), error)) {
      printProblem(error);
      return kExitFailure;
    }
    std::cout << folder.path() << "/index.html\n";
  }
  std::cout.flush();
  return std::cout ? status : kExitFailure;
}
