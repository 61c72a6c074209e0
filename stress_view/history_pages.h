// Answers that read the stored history itself, each through its own
// read-only connection (opened per request, so a database that appeared or
// was replaced since is simply the one read): the chart page of a day and
// one node's thinned series.
#pragma once

#include <string>

#include "common/calendar.h"
#include "stress_view/request_params.h"

struct SHistoryAnswer {
  int status = 200;  // 200, 404 (no such day stored) or 503 (database not readable)
  std::string body;  // the page or JSON; the reason otherwise
};

// The stress_charts page of the day, with links to the stored days before
// and after it and back to now.
SHistoryAnswer dayPage(const std::string& databasePath, const SLocalDay& day);

// {"day":"YYYY-MM-DD","events":[...]}: every event of the local day and
// every one still active that began before it, in order of start. Each with
// "id", "kind" ("over_limit" or "gap"), "node" (SigmaR name, null for a
// gap), "start", "end" (null while active), "ended_by" ("back_under",
// "gap", "end_of_data", null while active), "active", "duration_s" (the one
// rule of the event log), "peak", "peak_time" (null for a gap), "records".
SHistoryAnswer eventsJson(const std::string& databasePath, const SLocalDay& day);

// {"node":...,"quantity":"SigmaR"|"SigmaB","from":...,"to":...,"width":...,
//  "records":N,"lines":[[[time,value],...],...]}: the records of
// from <= time < to thinned to the lowest and highest of each of width
// columns, lines broken at missing values and gaps as on the charts.
SHistoryAnswer seriesJson(const std::string& databasePath, const SSeriesQuery& query);
