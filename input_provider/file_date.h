// The date of a recorded day, read from its file name
// ("...qbx1_2018_08_20M.stress"), as whole days since 1 January 1970 times
// 86400: the UTC midnight of the date, in every time zone.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Local midnight of the date, daylight saving marked as not in effect (not
// used for a file's date, which is the same in every zone).
std::time_t dateToTimeT(int month, int day, int year);

// The value by which dateToTimeT reports a date it cannot convert.
std::time_t badTime();

// The file's date in seconds, or 0 when the name carries no valid date.
std::int64_t get_DateFromFileName(const std::string& path);
