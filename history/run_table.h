// The table of computed days that an emulation run prints at its end
// (stress_charts --table): per local day of TZ its first and last stored
// sample, the samples against the count the recording implies, the gaps,
// each node's time over the limit and the marks of a day that is not
// complete. Days are cut with common/calendar.h, as the service cuts its
// protocols; the records are read in one pass, a day at a time, so the
// time is linear in the days and the memory that of one day.
//
// With the recording's coverage (common/recording_coverage.h) the table
// holds the local days that hold points of the recording's grid, and a
// day's expected count is the number of grid points inside it; the run's
// first sample is never stored (the service does not send its result), so
// the first day expects one less. Without it the table holds the stored
// days, or every day of a given range; or the days a caller names.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/recording_coverage.h"
#include "result_recorder/results_reader.h"

// A day a caller names (the re-analysis: a day it planned), with marks of
// its own: they follow the table's marks of the day, and on a day without
// records they stand in place of "NOT COMPUTED".
struct STableDayMarks {
  SLocalDay day;
  std::vector<std::string> marks;
};

struct STableRequest {
  std::string database;
  std::optional<SLocalDay> from;  // --days FROM..TO, both included
  std::optional<SLocalDay> to;
  bool expect = false;  // recording below is the run's
  std::vector<SRecordedDay> recording;
  bool interrupted = false;  // the run was stopped
  // When given, the table's days, ascending, in place of those above.
  std::optional<std::vector<STableDayMarks>> days;
};

struct STableOutcome {
  std::int64_t computed = 0;  // records of the table's days
  std::int64_t recorded = 0;  // samples of the recording
  std::vector<std::string> daysWithRecords;
};

// Prints the table to `out`. False with the reason in error when the
// database cannot be read.
bool printRunTable(CResultsReader& reader, const STableRequest& request, std::ostream& out,
                   STableOutcome& outcome, std::string& error);
