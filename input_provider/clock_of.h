// A count of seconds as H:MM:SS (hours not limited to a day), as the end
// table and the replay's messages write durations and times of day.
#pragma once

#include <cstdint>
#include <string>

std::string clockOf(std::int64_t seconds);
