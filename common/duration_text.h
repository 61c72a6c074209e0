// The one way the system writes a length of time: H:MM:SS, rounded to the
// whole second, hours not wrapped at a day (a sum of stretches can make
// 25:01:01). The end tables, the event listing of the recorder, the pages
// and the recording check all write durations with it.
#pragma once

#include <string>

// "-" for a length that is not known (NaN, infinite or negative).
std::string durationText(double seconds);
