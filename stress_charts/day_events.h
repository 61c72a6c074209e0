// A day's stretches over the limit as the event log of the results history
// holds them, in place of those the day's own samples show: a stretch over
// midnight is then whole on both days' pages (it belongs to the day it
// starts in), and a stretch still going on is shown as active.
#pragma once

#include <vector>

#include "result_recorder/limit_events.h"
#include "stress_charts/day_analysis.h"

// events: those that overlap the day, in order of start (gaps are skipped:
// the day's gaps stay those of its samples).
void applyEvents(SDayAnalysis& analysis, const SLocalDay& day,
                 const std::vector<SLimitEvent>& events);

// Seconds from the day's start to the time stamp.
double daySeconds(const SLocalDay& day, const STimeStamp& time);
