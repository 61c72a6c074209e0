// How the view writes numbers and times into pages and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Shortest text that reads back to the same double; "null" for NaN and
// infinities, which JSON cannot carry.
std::string jsonNumber(double value);
// A stored value (SigmaB, SigmaR, a share of the limit, a peak) in JSON:
// null only where it is missing (NaN: SQL NULL reads back as NaN); an
// infinite one as the string "inf" or "-inf", never as the mark of a
// missing value.
std::string jsonReading(double value);
// A JSON string literal, escaped.
std::string jsonString(std::string_view text);
// Local date and clock time of an epoch second: "YYYY-MM-DD HH:MM:SS".
std::string localDateTimeText(std::int64_t epochSecond);
// Its date alone, YYYY-MM-DD (the report day of the second).
std::string localDateText(std::int64_t epochSecond);
// An age in seconds for people: "0.4 s", "12 s", "3 min 20 s", "2 h 5 min".
std::string ageText(double seconds);
