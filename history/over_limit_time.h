// The time a node spent over its limit on a local day, as the end table of
// an emulation run tells it: the lengths of the node's stretches of the
// event log (over_limit_duration.h) that start in that day. A stretch over
// midnight counts whole on the day it starts in, as on the chart pages, in
// the summary lines and in result_recorder --events; an active one up to
// its last record. Every figure of that column comes from here.
#pragma once

#include <vector>

#include "common/calendar.h"
#include "result_recorder/limit_events.h"

// events: any events, in any order; those of other nodes, gaps and
// stretches that start outside the day are left out.
double overLimitSeconds(const std::vector<SLimitEvent>& events, const SLocalDay& day, int node);
