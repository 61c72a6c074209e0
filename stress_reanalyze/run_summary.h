// The end of a run: the table of its days, as the emulation's end table
// prints it (stress_charts --table on the run's database, the time over the
// limit from the event log), with the days this run did not write marked,
// then the run's figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/run_table.h"

struct SRunFigures {
  std::int64_t storedSamples = 0;
  double seconds = 0.0;  // the run's wall time
  double readSeconds = 0.0;
  double computeSeconds = 0.0;
  double storeSeconds = 0.0;
  long peakWorkerKb = 0;
  int redone = 0;  // days computed again from the run's carry
};

// days: the table's days, ascending, with the run's marks ("NOT WRITTEN:
// ...", "NOT COMPUTED"; none for a day stored).
void printRunSummary(const std::string& databasePath, const std::string& outDir,
                     const std::vector<STableDayMarks>& days, const SRunFigures& figures);
