/*
 * Turns a sequence of records into events and reports them to a sink as they begin and end. For
 * each record add() first settles the time (repeat, step back or gap), then walks the nodes,
 * opening, extending or closing one stretch per node. close() is the single way a stretch ends,
 * whether called from add() or finish(). After a restart, resume() restores the time and spacings
 * and adopt() the open stretches, before the next add().
 */
#include "result_recorder/limit_events.h"

#include <algorithm>

double SLimitEvent::durationSeconds() const {
  // end is not set while the event is active, so the last record stands in for it; a stretch of
  // one record so far has length 0.
  return secondsBetween(start, active() ? lastOver : end);
}

std::string_view eventKindName(EEventKind kind) {
  return kind == EEventKind::kGap ? "gap" : "over_limit";
}

std::string_view eventEndName(EEventEnd endedBy) {
  switch (endedBy) {
    case EEventEnd::kBackUnder:
      return "back_under";
    case EEventEnd::kGap:
      return "gap";
    case EEventEnd::kEndOfData:
      return "end_of_data";
    case EEventEnd::kActive:
      break;
  }
  return "";
}

bool parseEventKind(std::string_view name, EEventKind& kind) {
  for (EEventKind candidate : {EEventKind::kOverLimit, EEventKind::kGap}) {
    if (eventKindName(candidate) == name) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

bool parseEventEnd(std::string_view name, EEventEnd& endedBy) {
  // Goes through eventEndName so both directions share one spelling. A new enumerator must join
  // this list too, or its stored name cannot be read back.
  for (EEventEnd candidate :
       {EEventEnd::kActive, EEventEnd::kBackUnder, EEventEnd::kGap, EEventEnd::kEndOfData}) {
    if (eventEndName(candidate) == name) {
      endedBy = candidate;
      return true;
    }
  }
  return false;
}

void CStepEstimate::add(std::int64_t spacingNanos) {
  window_[next_] = spacingNanos;
  next_ = (next_ + 1) % kStepWindow;
  count_ = std::min(count_ + 1, kStepWindow);
  // nth_element reorders its input, so it works on a copy; window_ must keep its order for next_
  // to overwrite the oldest spacing.
  std::array<std::int64_t, kStepWindow> sorted = window_;
  auto end = sorted.begin() + count_;
  // For an even count this is the upper of the two middle values: 10 and 20 give 20, while 10, 30
  // and 12 give 12.
  auto middle = sorted.begin() + count_ / 2;
  std::nth_element(sorted.begin(), middle, end);
  step_ = *middle;
}

bool CEventTracker::close(int node, EEventEnd endedBy, const STimeStamp& endingRecord,
                          IEventSink& sink) {
  SLimitEvent& event = events_[node];
  event.endedBy = endedBy;
  // Set before end, which is computed from it.
  event.stepNanos = step_.step();
  event.end = overLimitEnd(endedBy, endingRecord, event.lastOver, event.stepNanos);
  open_[node] = false;
  changed_[node] = false;
  return sink.closed(event);
}

bool CEventTracker::add(const STimeStamp& time,
                        const std::array<SNodeValues, kResultNodeCount>& nodes, IEventSink& sink,
                        bool& wentBack) {
  wentBack = seenAny_ && time < last_;
  if (seenAny_ && time == last_) return true;  // the same moment tells nothing new
  if (wentBack) {
    // The clock went back, or older records are stored again (an archive
    // analysed anew): the stretches so far end where their records end, and
    // the events go on from this record, so none runs backwards.
    if (!finish(sink)) return false;
  } else if (seenAny_) {
    // Not negative here, as equal and earlier times were handled above.
    const std::int64_t spacing = nanosBetween(last_, time);
    const std::int64_t step = step_.step();
    // The spacing is judged by the step known before it, so a long gap
    // cannot widen its own threshold.
    // spacing > kEventGapSteps * step, without overflow.
    const bool gapFound =
        step > 0 && (spacing / kEventGapSteps > step ||
                     (spacing / kEventGapSteps == step && spacing % kEventGapSteps > 0));
    // With a step of 10, a spacing of 30 is no gap (30 / 3 equals the step, remainder 0), but 31
    // is one (remainder 1).
    if (gapFound) {
      SLimitEvent gap;
      gap.kind = EEventKind::kGap;
      gap.start = last_;
      gap.lastOver = last_;
      gap.end = time;
      gap.endedBy = EEventEnd::kGap;
      gap.stepNanos = step;
      // Open stretches are closed before the gap is reported. The gap itself goes to opened()
      // already complete and never enters events_, so closed() is not called for it.
      for (int n = 0; n < kResultNodeCount; ++n) {
        if (open_[n] && !close(n, EEventEnd::kGap, time, sink)) return false;
      }
      if (!sink.opened(gap)) return false;
    }
    // A gap's spacing counts as well, so the step can follow a lasting change of pace; after 10,
    // 10 and 500 the median is still 10.
    step_.add(spacing);
  }
  // Only now, because finish() and the gap above need the previous record's time.
  last_ = time;
  seenAny_ = true;
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeValues& values = nodes[n];
    // A missing SigmaR comes with flag 0 and ends a stretch like a value
    // under the limit: nothing says the node is still over it.
    if (values.exceeded != 1) {
      if (open_[n] && !close(n, EEventEnd::kBackUnder, time, sink)) return false;
      continue;
    }
    // A reference, so an id the sink assigns in opened() stays with the stretch for its later
    // update and closing.
    SLimitEvent& event = events_[n];
    if (!open_[n]) {
      event = SLimitEvent{};
      event.node = n;
      event.start = time;
      event.peak = values.sigmaR;
      event.peakTime = time;
      event.records = 1;
      event.lastOver = time;
      event.stepNanos = step_.step();
      open_[n] = true;
      changed_[n] = false;
      if (!sink.opened(event)) return false;
      continue;
    }
    ++event.records;
    event.lastOver = time;
    event.stepNanos = step_.step();
    // Strictly greater keeps the first time of an equal peak. A comparison with NaN is false, so a
    // stretch that began without a value needs the second test to get a peak.
    if (values.sigmaR > event.peak || (std::isnan(event.peak) && !std::isnan(values.sigmaR))) {
      event.peak = values.sigmaR;
      event.peakTime = time;
    }
    changed_[n] = true;
  }
  return true;
}

bool CEventTracker::finish(IEventSink& sink) {
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (open_[n] && !close(n, EEventEnd::kEndOfData, last_, sink)) return false;
  }
  return true;
}

void CEventTracker::resume(const STimeStamp& last, const std::vector<std::int64_t>& spacingNanos) {
  last_ = last;
  seenAny_ = true;
  // Expects the oldest spacing first, since later ones push out earlier ones once the window is
  // full.
  for (std::int64_t spacing : spacingNanos) step_.add(spacing);
}

void CEventTracker::adopt(const SLimitEvent& active) {
  // Also turns away gaps, whose node is -1.
  if (active.node < 0 || active.node >= kResultNodeCount) return;
  events_[active.node] = active;
  open_[active.node] = true;
  changed_[active.node] = false;
}
