// Structural check of a stress report file, for the fuzz targets.
//
// A report file is a sequence of closed days: each is either the day's
// protocol followed by two empty lines, or the two empty lines alone (a day
// closed before anything was computed). Every maxima line must carry a
// well-formed time text (or "нет данных" with the value 0) and a number
// that is not NaN: a protocol that reads "nan" misreports the day.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

// Why the content is not a well-formed report file; empty when it is.
std::string checkReportFile(const std::string& content, bool modeS);

// True iff the text is "[-]Y.MM.DD_hh:mm:ss" with every field in range.
bool isReportTime(const std::string& text);

}  // namespace fuzzing
