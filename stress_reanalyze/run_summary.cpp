#include "stress_reanalyze/run_summary.h"

#include <sys/resource.h>

#include <cstdio>
#include <sstream>

#include "common/console_line.h"
#include "result_recorder/results_reader.h"

namespace {

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void printDays(const std::string& databasePath, const std::vector<STableDayMarks>& days) {
  STableRequest request;
  request.database = databasePath;
  request.days = days;
  CResultsReader reader;
  STableOutcome outcome;
  std::ostringstream table;
  std::string error;
  const bool printed =
      reader.open(databasePath, error) && printRunTable(reader, request, table, outcome, error);
  printText(table.str());
  if (!printed) printDiagnosticLine("stress_reanalyze: " + error);
}

}  // namespace

void printRunSummary(const std::string& databasePath, const std::string& outDir,
                     const std::vector<STableDayMarks>& days, const SRunFigures& figures) {
  printDays(databasePath, days);
  const double rate =
      figures.seconds > 0 ? static_cast<double>(figures.storedSamples) / figures.seconds : 0.0;
  rusage self{};
  rusage children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  char text[512];
  std::snprintf(text, sizeof text,
                "%lld samples in %.1f s: %.0f samples per second; workers: reading %.1f s, "
                "computing %.1f s (%.1f CPU s); storing %.1f s (the run's CPU %.1f s); "
                "peak memory per worker %.1f MB",
                static_cast<long long>(figures.storedSamples), figures.seconds, rate,
                figures.readSeconds, figures.computeSeconds, cpuSeconds(children),
                figures.storeSeconds, cpuSeconds(self),
                static_cast<double>(figures.peakWorkerKb) / 1024.0);
  printLine(text);
  if (figures.redone > 0) {
    printLine(std::to_string(figures.redone) + " day(s) redone from the run's carry");
  }
  printLine("protocols in " + outDir + "/qbx1_YYYY_MM/");
}
