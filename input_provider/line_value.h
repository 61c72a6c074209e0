// Values of the data lines of recorded files ("CODE;value").
#pragma once

#include <string>
#include <string_view>

// The text the standard stream writes for a quiet NaN ("nan" here); a value
// text equal to it is the recorder's mark for a missing value.
extern std::string g_strNANValue;

// Replaces the first occurrence of `what` in `text` by `with`; false when
// there is none.
bool replace(std::string& text, const std::string& what, const std::string& with);

// The value after the first ";" of a data line. A line holding "1.#QNAN"
// gives NaN with three report lines; "nan", and a text with no number at
// all, give NaN silently; otherwise the longest numeric prefix, as strtod.
double get_value(const std::string& line);

// The value of a value text known not to contain "1.#QNAN".
double valueOfText(std::string_view text);
