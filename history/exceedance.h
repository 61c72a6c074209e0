// A stretch of a node's SigmaR over the limit as a day shows it, in seconds
// of the day. The stretches are the event log's (history/day_events.h), so
// the pages, the summary lines and result_recorder --events tell the same
// ones; how long each lasts follows the one rule of the results history
// (result_recorder/over_limit_duration.h).
#pragma once

#include "result_recorder/over_limit_duration.h"

struct SExceedance {
  double start = 0;     // time of the first sample over the limit
  double end = 0;       // by the rule; the last sample over it while active
  double peak = 0;      // highest SigmaR of the stretch
  double peakTime = 0;  // its first time
  int samples = 0;      // samples in the stretch
  double lastOver = 0;  // time of its last sample over the limit
  EEventEnd endedBy = EEventEnd::kEndOfData;
  bool startsInDay = true;  // a stretch belongs to the day it starts in
  double duration() const { return end - start; }
};
