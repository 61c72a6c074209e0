// What a report day's samples say: count, first and last sample, typical
// step and gaps, and per node the day's maximum SigmaR; and the node's
// stretches over the limit, which are the event log's (day_events.h). The
// summary line, the day page and the index all read it, so they can never
// tell a different story.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "common/result_nodes.h"
#include "history/day_series.h"
#include "history/exceedance.h"
#include "history/sample_gaps.h"

struct SNodeDay {
  double maximum = std::nan("");  // the highest finite value, NaN when there is none
  double maximumTime = 0;         // first time of the maximum
  // An infinite value (a sensor reading far out of range makes one): the
  // first positive one, else the first negative one; 0 when there is none.
  double infinity = 0;
  double infinityTime = 0;
  std::vector<SExceedance> stretches;  // of the event log, that overlap the day
  // Of the stretches that start in the day (a stretch belongs to the day it
  // starts in, so that a day's times over the limit add up to the history's).
  double timeOver() const;
  int stretchesStarted() const;
  // What the node reached: +inf when it reached it, else the maximum.
  double highest() const { return infinity > 0 ? infinity : maximum; }
};

struct SDayAnalysis {
  std::size_t samples = 0;
  double first = 0;  // times of the first and last sample (day seconds)
  double last = 0;
  double step = 0;  // typical step, 0 with fewer than two samples
  std::vector<SSampleGap> gaps;
  std::array<SNodeDay, kResultNodeCount> nodes;

  double gapTime() const;
  int nodesOver() const;    // nodes with a stretch that starts in the day
  double timeOver() const;  // summed over every node
};

// Everything but the stretches, which come from the event log.
SDayAnalysis analyzeDay(const SDaySeries& series);
