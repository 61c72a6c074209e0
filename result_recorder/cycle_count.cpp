#include "result_recorder/cycle_count.h"

#include <algorithm>
#include <cmath>

namespace {

SCycle cycleOf(const SCyclePoint& earlier, const SCyclePoint& later) {
  return {std::fabs(earlier.value - later.value), (earlier.value + later.value) / 2, earlier.time,
          later.time};
}

}  // namespace

void CTurningPoints::add(const SCyclePoint& point, std::vector<SCyclePoint>& confirmed) {
  if (!started_) {
    started_ = true;
    direction_ = 0;
    last_ = high_ = low_ = point;
    confirmed.push_back(point);
    return;
  }
  if (direction_ == 0) {
    // Before the first swing the band of values since the first one is
    // narrower than the gate; the value that widens it to the gate sets the
    // direction, and the band's other end is a reversal unless it is the
    // first value itself.
    if (point.value > high_.value) high_ = point;
    if (point.value < low_.value) low_ = point;
    if (high_.value - low_.value < gate_ || !(high_.value > low_.value)) return;
    const bool rising = high_ == point;
    const SCyclePoint& reversal = rising ? low_ : high_;
    if (!(reversal.time == last_.time)) {
      last_ = reversal;
      confirmed.push_back(reversal);
    }
    direction_ = rising ? 1 : -1;
    return;
  }
  if (direction_ > 0) {
    if (point.value > high_.value) {
      high_ = point;
    } else if (high_.value - point.value >= gate_ && point.value < high_.value) {
      last_ = high_;
      confirmed.push_back(high_);
      direction_ = -1;
      low_ = point;
    }
    return;
  }
  if (point.value < low_.value) {
    low_ = point;
  } else if (point.value - low_.value >= gate_ && point.value > low_.value) {
    last_ = low_;
    confirmed.push_back(low_);
    direction_ = 1;
    high_ = point;
  }
}

std::vector<SCyclePoint> CTurningPoints::pending() const {
  if (!started_) return {};
  if (direction_ > 0) return {high_};
  if (direction_ < 0) return {low_};
  std::vector<SCyclePoint> band;
  for (const SCyclePoint& end : {low_, high_}) {
    if (!(end.time == last_.time)) band.push_back(end);
  }
  std::sort(band.begin(), band.end(),
            [](const SCyclePoint& a, const SCyclePoint& b) { return a.time < b.time; });
  return band;
}

bool CTurningPoints::restore(const SCyclePoint& lastConfirmed, bool onlyFirst,
                             const std::vector<SCyclePoint>& pending) {
  *this = CTurningPoints(gate_);
  started_ = true;
  last_ = high_ = low_ = lastConfirmed;
  // A candidate lies the gate or more from the last reversal; the band
  // before the first swing lies within the gate of the first value.
  const auto inBand = [&](const SCyclePoint& point) {
    return std::fabs(point.value - lastConfirmed.value) < gate_ && lastConfirmed.time < point.time;
  };
  if (onlyFirst && pending.size() <= 2 && std::all_of(pending.begin(), pending.end(), inBand)) {
    for (const SCyclePoint& point : pending) {
      if (point.value > high_.value) high_ = point;
      if (point.value < low_.value) low_ = point;
    }
    return pending.size() < 2 || !(high_ == low_);
  }
  if (pending.size() != 1 || !(lastConfirmed.time < pending[0].time) ||
      !(std::fabs(pending[0].value - lastConfirmed.value) >= gate_) ||
      pending[0].value == lastConfirmed.value) {
    *this = CTurningPoints(gate_);
    return false;
  }
  direction_ = pending[0].value > lastConfirmed.value ? 1 : -1;
  (direction_ > 0 ? high_ : low_) = pending[0];
  return true;
}

void CRainflow::add(const SCyclePoint& point, std::vector<SCycle>& closed) {
  // Four-point rainflow (ASTM E1049-85, section 5.4.4 gives the count it
  // completes with the residue's half cycles): B-C closes when its range
  // lies within both neighbouring ranges.
  stack_.push_back(point);
  while (stack_.size() >= 4) {
    const std::size_t n = stack_.size();
    const SCyclePoint& a = stack_[n - 4];
    const SCyclePoint& b = stack_[n - 3];
    const SCyclePoint& c = stack_[n - 2];
    const SCyclePoint& d = stack_[n - 1];
    const double inner = std::fabs(b.value - c.value);
    if (inner > std::fabs(a.value - b.value) || inner > std::fabs(c.value - d.value)) break;
    closed.push_back(cycleOf(b, c));
    stack_.erase(stack_.end() - 3, stack_.end() - 1);
  }
}

void CCycleCounter::add(double value, const STimeStamp& time, std::vector<SCycle>& closed) {
  if (std::isnan(value)) return;
  confirmed_.clear();
  detector_.add({value, time}, confirmed_);
  for (const SCyclePoint& point : confirmed_) rainflow_.add(point, closed);
}

std::vector<SResiduePoint> CCycleCounter::state() const {
  std::vector<SResiduePoint> rows;
  for (const SCyclePoint& point : rainflow_.residue()) rows.push_back({point, true});
  for (const SCyclePoint& point : detector_.pending()) rows.push_back({point, false});
  return rows;
}

bool CCycleCounter::restore(const std::vector<SResiduePoint>& rows) {
  *this = CCycleCounter(gate_);
  if (rows.empty()) return true;
  std::vector<SCyclePoint> residue;
  std::vector<SCyclePoint> pending;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Confirmed points come first, every row after the one before it.
    if ((rows[i].confirmed && !pending.empty()) ||
        (i > 0 && !(rows[i - 1].point.time < rows[i].point.time))) {
      return false;
    }
    (rows[i].confirmed ? residue : pending).push_back(rows[i].point);
  }
  if (residue.empty() || !detector_.restore(residue.back(), residue.size() == 1, pending)) {
    *this = CCycleCounter(gate_);
    return false;
  }
  rainflow_.restore(std::move(residue));
  return true;
}

std::vector<SCycle> CCycleCounter::halfCycles() const {
  const std::vector<SResiduePoint> rows = state();
  std::vector<SCycle> halves;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    halves.push_back(cycleOf(rows[i - 1].point, rows[i].point));
  }
  return halves;
}

void CCycleCounter::join(const CCycleCounter& later, std::vector<SCycle>& closed) {
  // The later part's residue and pending points are values of the series
  // itself: fed on in time order they meet this part's state as the raw
  // values would have, and the later part's closed cycles never depend on
  // what came before it.
  for (const SResiduePoint& row : later.state()) add(row.point.value, row.point.time, closed);
}
