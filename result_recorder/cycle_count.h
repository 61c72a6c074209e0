// Stress cycles of one series, counted as the values come: a turning-point
// detector with a hysteresis gate, so that sensor noise makes no reversals,
// and four-point rainflow counting with a residue. Pure computation, no
// storage: the results writer keeps its state in table cycle_residue
// (results_schema.h), the re-analysis joins the states of parts counted
// apart.
//
// Turning points. The first value is one. Until the series has swung by
// the gate, the detector watches the band of values since the first one;
// once a value lies the gate or more above the band's lowest (below its
// highest), that extremum is a reversal (unless it is the first value) and
// the series rises (falls). From then on the running extremum is the
// candidate: a value the gate or more back from it confirms it as a
// reversal. A NaN adds no point and ends nothing; the series simply goes on
// with its next value.
//
// Rainflow. Confirmed turning points go on a stack; while the newest four
// A B C D have |B - C| <= |A - B| and |B - C| <= |C - D|, B-C is a closed
// cycle (count 1, start and end the times of B and C) and both leave the
// stack. What stays is the residue, reported as half cycles between its
// consecutive points (with the unconfirmed candidate last); closed cycles
// and residue halves together are the count of ASTM E1049-85 section 5.4.4.
#pragma once

#include <vector>

#include "result_recorder/event_time.h"

struct SCyclePoint {
  double value = 0;
  STimeStamp time;
  friend bool operator==(const SCyclePoint&, const SCyclePoint&) = default;
};

// A closed cycle, or half a cycle of the residue.
struct SCycle {
  double range = 0;  // |B - C|
  double mean = 0;   // (B + C) / 2
  STimeStamp start;  // time of the earlier turning point
  STimeStamp end;    // time of the later one
  friend bool operator==(const SCycle&, const SCycle&) = default;
};

// One row of a counter's state, in time order: the residue's turning points
// (confirmed), then the points the detector still watches (unconfirmed: the
// candidate, or before the first swing the band's extremes).
struct SResiduePoint {
  SCyclePoint point;
  bool confirmed = true;
  friend bool operator==(const SResiduePoint&, const SResiduePoint&) = default;
};

class CTurningPoints {
 public:
  explicit CTurningPoints(double gate = 0) : gate_(gate) {}
  // Feeds one value (not NaN); confirmed turning points are appended to
  // confirmed in time order.
  void add(const SCyclePoint& point, std::vector<SCyclePoint>& confirmed);
  // The unconfirmed points, in time order (none before the first value).
  std::vector<SCyclePoint> pending() const;
  // Takes up the state after the last confirmed point and the pending
  // points as pending() gave them; false when they cannot be a state.
  bool restore(const SCyclePoint& lastConfirmed, bool onlyFirst,
               const std::vector<SCyclePoint>& pending);
  bool started() const { return started_; }

 private:
  double gate_;
  bool started_ = false;
  int direction_ = 0;  // 0 before the first swing, +1 rising, -1 falling
  SCyclePoint last_;   // the last confirmed turning point
  SCyclePoint high_;   // rising: the candidate; before the first swing: the band's top
  SCyclePoint low_;    // falling: the candidate; before the first swing: the band's bottom
};

class CRainflow {
 public:
  // Pushes a confirmed turning point; appends the cycles it closes.
  void add(const SCyclePoint& point, std::vector<SCycle>& closed);
  const std::vector<SCyclePoint>& residue() const { return stack_; }
  void restore(std::vector<SCyclePoint> residue) { stack_ = std::move(residue); }

 private:
  std::vector<SCyclePoint> stack_;
};

class CCycleCounter {
 public:
  explicit CCycleCounter(double gate = 0) : gate_(gate), detector_(gate) {}

  // Feeds one value of the series at time (after the last one's); a NaN
  // does nothing. Appends the cycles it closes, in the order they close.
  void add(double value, const STimeStamp& time, std::vector<SCycle>& closed);

  // The state as rows (see SResiduePoint); empty before the first value.
  std::vector<SResiduePoint> state() const;
  // Takes up a state that state() gave with the same gate; false (and the
  // counter left empty) when the rows are no such state.
  bool restore(const std::vector<SResiduePoint>& rows);
  // The residue as half cycles: consecutive rows of state().
  std::vector<SCycle> halfCycles() const;

  // Continues with a later part of the series that another counter of the
  // same gate counted from empty: appends the cycles that joining the two
  // residues closes. The later part's own closed cycles together with this
  // one's and these are the cycles of the whole series, and this counter's
  // state becomes that of the whole series.
  void join(const CCycleCounter& later, std::vector<SCycle>& closed);

  double gate() const { return gate_; }
  bool empty() const { return !detector_.started(); }

 private:
  double gate_;
  CTurningPoints detector_;
  CRainflow rainflow_;
  std::vector<SCyclePoint> confirmed_;  // scratch, kept to spare allocations
};
