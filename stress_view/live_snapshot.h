// What the view knows of the plant at one moment: the state of the database
// file, the newest record and when it arrived, each node's state against
// the limit, and the last hour of SigmaR per node. The watcher makes one
// after every look at the database; pages and the API only read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result_nodes.h"
#include "result_recorder/results_reader.h"

enum class EDatabaseState {
  kMissing,      // no file at the path (yet)
  kUnavailable,  // a file, but not a results database the view can read: message says why
  kOpen,
};

struct SNodeState {
  bool over = false;  // the newest record has SigmaR over the limit
  // Of the running stretch: its active event's start, peak and peak time
  // (from the records alone until the event log holds it).
  double since = 0;     // epoch time of the first record of the running stretch
  double peak = 0;      // highest SigmaR of the running stretch
  double peakTime = 0;  // its first time
};

// Seconds of the charts on the page of now.
inline constexpr double kWindowSeconds = 3600;

struct SLiveSnapshot {
  EDatabaseState database = EDatabaseState::kMissing;
  std::string databaseMessage;
  bool hasRecord = false;
  // The record shown: the one stored last (in storing order), which is the
  // newest by time stamp unless the plant's clock went back or a record from
  // the future was stored.
  SResultRow newest;
  // When the view saw it arrive, in seconds of the steady clock
  // (view_clock.h). When it was already there as the view opened the file,
  // nobody saw it arrive: its own time stamp stands in (its age by the wall
  // clock then), so an old database never looks live.
  double arrival = 0;
  // A stored record stamped later than the one shown, and its epoch time.
  bool newerStored = false;
  double newerStoredTime = 0;
  std::array<SNodeState, kResultNodeCount> states{};
  // The records of the last kWindowSeconds up to the newest: epoch times and
  // SigmaR per node (NaN where missing).
  std::vector<double> windowTimes;
  std::array<std::vector<double>, kResultNodeCount> windowSigmaR;
  // The event log of the newest record's local day: every event of the day
  // and every one still active, in order of start.
  std::vector<SLimitEvent> events;
  std::uint64_t version = 0;  // grows with every change of the records seen

  double newestTime() const {
    return static_cast<double>(newest.sec) + static_cast<double>(newest.nsec) * 1e-9;
  }
  // The later record stored is stamped ahead of the wall clock.
  bool newerStoredFromFuture(double wallNow) const {
    return newerStored && newerStoredTime > wallNow;
  }
  // No record, or none arrived for longer than staleAfter seconds by the
  // steady clock.
  bool stale(double steadyNow, double staleAfter) const {
    return !hasRecord || database != EDatabaseState::kOpen || steadyNow - arrival > staleAfter;
  }
};
