/*
 * Turns the text after a data line's first ';' into a double, with a quiet NaN for every missing
 * value. get_value cuts that text out and handles the one reported marker itself. Other texts go
 * to valueOfText, which tests for g_strNANValue before strtod converts them.
 */
#include "input_provider/line_value.h"

#include <cstdlib>
#include <limits>
#include <sstream>

#include "common/console_line.h"

namespace {

std::string quietNaNText() {
  std::ostringstream text;
  text << std::numeric_limits<double>::quiet_NaN();
  return text.str();
}

}  // namespace

// Set during static initialisation, so initialisers in other files must not rely on it.
std::string g_strNANValue = quietNaNText();

// An empty `what` is found at position 0, so `with` is then put in front.
bool replace(std::string& text, const std::string& what, const std::string& with) {
  const std::size_t position = text.find(what);
  if (position == std::string::npos) return false;
  text.replace(position, what.size(), with);
  return true;
}

double valueOfText(std::string_view text) {
  constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
  if (text == g_strNANValue) return kNoValue;
  const std::string terminated(text);  // strtod reads up to a '\0'
  char* end = nullptr;
  const double value = std::strtod(terminated.c_str(), &end);
  // A text without any number is a missing value, not a reading of 0.
  if (end == terminated.c_str()) return kNoValue;
  return value;
}

double get_value(const std::string& line) {
  const std::size_t separator = line.find(';');
  const std::string_view valueText = separator == std::string::npos
                                         ? std::string_view()
                                         : std::string_view(line).substr(separator + 1);
  // Must come before the conversion: strtod would read "1.#QNAN" as 1.
  if (line.find("1.#QNAN") != std::string::npos) {
    const double value = std::numeric_limits<double>::quiet_NaN();
    const std::string text(valueText);
    printLine("NaN values in file " + text);
    // g_strNANValue is a quiet NaN as the standard stream writes it.
    printLine("Return value " + g_strNANValue);
    printLine("strDataFromLine = " + text);
    return value;
  }
  return valueOfText(valueText);
}
