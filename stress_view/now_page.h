// The page of now ("/") and its parts. The page is whole without script
// (a snapshot that says it does not update); the script of the page only
// swaps in the same fragments as the server pushes them, so the live page
// and the snapshot can never show different things.
#pragma once

#include <string>

#include "stress_view/live_snapshot.h"

struct SLiveCycles;

struct SNowContext {
  double wallNow = 0;      // epoch time of the rendering
  double staleAfter = 10;  // seconds without a new record before the page says stale
  double limit = kSigmaRLimit;
  const SLiveCycles* cycles = nullptr;  // stress cycles and usage (live_cycles.h), if read
};

// The banner, the newest record, the active alarms, the 22 nodes grouped
// by loop and, where the database counts them, their stress cycles.
std::string renderNowFragment(const SLiveSnapshot& snapshot, const SNowContext& context);
// The last hour of SigmaR per node as small charts.
std::string renderChartsFragment(const SLiveSnapshot& snapshot, double limit = kSigmaRLimit);
// The same facts as renderNowFragment, for /api/now.
std::string renderNowJson(const SLiveSnapshot& snapshot, const SNowContext& context);
// The whole page around the fragments; newestDay (YYYY-MM-DD, or empty)
// links the chart page of the newest record's day.
std::string renderNowPage(const std::string& nowFragment, const std::string& chartsFragment,
                          const std::string& newestDay, double wallNow);
