// Small pieces shared by the chart pages: escaping text for XHTML and the
// ways numbers, clock times and lengths of time are written on a page.
#pragma once

#include <string>
#include <string_view>

#include "common/calendar.h"
// Lengths of time on a page are written as everywhere else.
#include "common/duration_text.h"

// Text safe inside an element or a double-quoted attribute.
std::string escapeMarkup(std::string_view text);

// A stress value with one decimal ("-" for NaN).
std::string stressText(double value);

// Local clock time (HH:MM:SS) of a time given in seconds of the day.
std::string dayClockText(const SLocalDay& day, double time);

// A number with at most the given decimals, trailing zeros dropped.
std::string shortNumber(double value, int decimals);
