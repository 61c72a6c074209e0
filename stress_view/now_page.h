// The page of now ("/") and its parts. The page is whole without script
// (a snapshot that says it does not update); the script of the page only
// swaps in the same fragments as the server pushes them, so the live page
// and the snapshot can never show different things.
#pragma once

#include <cstddef>
#include <string>

#include "stress_view/live_snapshot.h"

struct SLiveCycles;

struct SNowContext {
  double wallNow = 0;      // epoch time of the rendering: the times the page names
  double steadyNow = 0;    // the steady clock then (view_clock.h): ages
  double staleAfter = 10;  // seconds without a new record before the page says stale
  double limit = kSigmaRLimit;
  const SLiveCycles* cycles = nullptr;  // stress cycles and usage (live_cycles.h), if read
};

// The newest events of the day the page of now lists (the fragment is pushed
// to every stream every second, and a flapping plant makes thousands of
// events a day); all of them are at /api/events?day=D.
inline constexpr std::size_t kPushedEvents = 200;

// The banner, the newest record, the active alarms, the 22 nodes grouped
// by loop, where the database counts them their stress cycles, and the
// kPushedEvents newest events of the newest record's day.
std::string renderNowFragment(const SLiveSnapshot& snapshot, const SNowContext& context);
// The last hour of SigmaR per node as small charts.
std::string renderChartsFragment(const SLiveSnapshot& snapshot, double limit = kSigmaRLimit);
// The same facts as renderNowFragment, for /api/now.
std::string renderNowJson(const SLiveSnapshot& snapshot, const SNowContext& context);
// The whole page around the fragments; newestDay (YYYY-MM-DD, or empty)
// links the chart page of the newest record's day.
std::string renderNowPage(const std::string& nowFragment, const std::string& chartsFragment,
                          const std::string& newestDay, double wallNow);
