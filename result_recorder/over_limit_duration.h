// The one rule for how long a stretch over the limit lasts, shared by the
// event log of the results database, the chart pages, the summary lines and
// the emulation's end table, so they agree to the second on every stretch:
//
//   ended by a record of the node not over the limit (back_under):
//       it ends at that record's time;
//   cut by a gap in the records or by the end of the data:
//       it ends one typical step after its last record over the limit,
//       since that record stands for the step it opens.
//
// So a stretch of 195 records 10 s apart followed by a record under the
// limit lasts 195 x 10 s = 0:32:30, and so does one whose 195th record is
// the last before a gap. A gap itself lasts from the last record before it
// to the first record after it.
#pragma once

enum class EEventEnd { kActive, kBackUnder, kGap, kEndOfData };

// Time is any type that adds a Step (seconds as double, or a time stamp and
// nanoseconds). endingRecord is only read for kBackUnder.
template <class Time, class Step>
constexpr Time overLimitEnd(EEventEnd endedBy, const Time& endingRecord, const Time& lastOver,
                            const Step& step) {
  return endedBy == EEventEnd::kBackUnder ? endingRecord : lastOver + step;
}
