// Whether a record from the queue is a result at all. A record with
// nanoseconds out of range, a time no program of the history can print as a
// date, or an exceed flag other than 0 or 1 is kept apart (table rejected),
// never among the results.
#pragma once

#include <cstdint>
#include <string>

#include "common/queue_records.h"

// The times a record may carry: 0001-01-02 up to the end of 9999-12-30 UTC,
// so that its local date is a four-digit year in every time zone.
inline constexpr std::int64_t kFirstRecordSecond = -62135510400;  // 0001-01-02 00:00:00 UTC
inline constexpr std::int64_t kEndRecordSecond = 253402214400;    // 9999-12-31 00:00:00 UTC

// What is wrong with the record, e.g. "tv_nsec -5 out of range"; empty for a
// sound one.
std::string recordProblem(const CTirelOutputS& record);
