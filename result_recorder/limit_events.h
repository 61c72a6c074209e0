// The event log of the results history, made from the stored records as they
// come: per node every stretch whose exceed flag is 1 (over_limit), and every
// stretch without records longer than kGapSteps typical steps (gap). Any
// writer of records feeds the same tracker, so whoever stores records gets
// the same events; lengths follow the one rule of over_limit_duration.h.
//
// The typical step is the median spacing of the last kStepWindow records
// (the charts use the median of the day: equal for a steady recording, and
// known while the records come). Records are taken in the order they are
// stored. One whose time is before the last one's (a clock that went back,
// or older days stored again) ends every active stretch as end_of_data, at
// its last record plus a step, and the events go on from it: no event runs
// backwards and no length is negative. A repeated time stamp never gets
// here: the writer keeps such a record apart.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result_nodes.h"
#include "result_recorder/event_time.h"
#include "result_recorder/over_limit_duration.h"

enum class EEventKind { kOverLimit, kGap };

// A gap is a spacing longer than this many typical steps (as the charts
// break their lines).
inline constexpr std::int64_t kEventGapSteps = 3;

struct SLimitEvent {
  std::int64_t id = 0;  // the row of the events table, 0 before it has one
  EEventKind kind = EEventKind::kOverLimit;
  int node = -1;  // index of kResultNodes; -1 for a gap
  STimeStamp start;
  STimeStamp end;  // meaningful once endedBy is not kActive
  EEventEnd endedBy = EEventEnd::kActive;
  double peak = std::nan("");  // highest SigmaR of the stretch (NaN for a gap)
  STimeStamp peakTime;         // its first time
  std::int64_t records = 0;    // records over the limit (0 for a gap)
  STimeStamp lastOver;         // the last of them (a gap: its start)
  std::int64_t stepNanos = 0;  // the typical step when last written

  bool active() const { return endedBy == EEventEnd::kActive; }
  // end - start in seconds; for an active event up to its last record.
  double durationSeconds() const;
};

std::string_view eventKindName(EEventKind kind);   // "over_limit", "gap"
std::string_view eventEndName(EEventEnd endedBy);  // "back_under", "gap", "end_of_data", ""
bool parseEventKind(std::string_view name, EEventKind& kind);
bool parseEventEnd(std::string_view name, EEventEnd& endedBy);

// Where the tracker's events go: a database table, or a list in memory.
class IEventSink {
 public:
  virtual ~IEventSink() = default;
  // A new event; an over_limit one is still active, a gap is complete. The
  // sink may give it an id. False stops the record's processing.
  virtual bool opened(SLimitEvent& event) = 0;
  // An active event ended (endedBy and end are set).
  virtual bool closed(const SLimitEvent& event) = 0;
};

// Median of the latest spacings between records.
class CStepEstimate {
 public:
  static constexpr int kStepWindow = 31;
  void add(std::int64_t spacingNanos);
  std::int64_t step() const { return step_; }  // 0 before the first spacing

 private:
  std::array<std::int64_t, kStepWindow> window_{};
  int count_ = 0;
  int next_ = 0;
  std::int64_t step_ = 0;
};

class CEventTracker {
 public:
  // Feeds one stored record. False when the sink failed (then the
  // tracker's state no longer matches what the sink holds). wentBack tells
  // that its time was before the last record's.
  bool add(const STimeStamp& time, const std::array<SNodeValues, kResultNodeCount>& nodes,
           IEventSink& sink, bool& wentBack);
  // The data ended: every active event ends at its last record plus a step.
  bool finish(IEventSink& sink);

  // Continues after records stored earlier: the last one's time and the
  // recent spacings; events still active then are taken over as they are.
  void resume(const STimeStamp& last, const std::vector<std::int64_t>& spacingNanos);
  void adopt(const SLimitEvent& active);

  // Active events changed since the last call of clean(); for the sink to
  // bring their rows up to date at a commit.
  template <class Visit>
  void forEachChanged(Visit visit) {
    for (int n = 0; n < kResultNodeCount; ++n) {
      if (open_[n] && changed_[n]) visit(*openEvent(n));
    }
  }
  void clean() { changed_.fill(false); }
  bool hasActive(int node) const { return open_[node]; }
  SLimitEvent* openEvent(int node) { return open_[node] ? &events_[node] : nullptr; }
  bool seenAny() const { return seenAny_; }
  const STimeStamp& last() const { return last_; }
  std::int64_t step() const { return step_.step(); }
  // Forgets everything, as a new tracker.
  void reset() { *this = CEventTracker{}; }

 private:
  bool close(int node, EEventEnd endedBy, const STimeStamp& endingRecord, IEventSink& sink);

  std::array<SLimitEvent, kResultNodeCount> events_{};
  std::array<bool, kResultNodeCount> open_{};
  std::array<bool, kResultNodeCount> changed_{};
  CStepEstimate step_;
  STimeStamp last_;
  bool seenAny_ = false;
};
