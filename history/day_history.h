// One stored local day as every reader of the history shows it (the chart
// pages and summary lines of stress_charts, the day page of the live view):
// its records as columns, what they say (count, step, gaps, maxima) and its
// stretches over the limit as the event log holds them. Loaded here only,
// so no two views of a day can differ.
#pragma once

#include <string>

#include "common/calendar.h"
#include "history/day_analysis.h"
#include "history/day_series.h"
#include "result_recorder/results_reader.h"

struct SLoadedDay {
  SDaySeries series;
  SDayAnalysis analysis;
};

// The day's rows and the events that overlap it. False with the reason in
// error when the database cannot be read.
bool loadDay(CResultsReader& reader, const SLocalDay& day, SLoadedDay& loaded, std::string& error);
