// A day's stretches over the limit as the event log of the results history
// holds them (the one source of stretches): a stretch over midnight is
// whole on both days' pages (it belongs to the day it starts in), and a
// stretch still going on is shown as active.
#pragma once

#include <vector>

#include "history/day_analysis.h"
#include "result_recorder/limit_events.h"

// Sets every node's stretches. events: those that overlap the day, in order
// of start (gaps are skipped: the day's gaps stay those of its samples).
void applyEvents(SDayAnalysis& analysis, const SLocalDay& day,
                 const std::vector<SLimitEvent>& events);

// Seconds from the day's start to the time stamp.
double daySeconds(const SLocalDay& day, const STimeStamp& time);
