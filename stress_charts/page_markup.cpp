#include "stress_charts/page_markup.h"

#include <cmath>
#include <cstdio>

std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string stressText(double value) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[48];
  // A value far out of any stress's range (a failing sensor's 1e300) is
  // shown in exponent form, not as hundreds of digits cut off.
  std::snprintf(buffer, sizeof buffer, std::fabs(value) < 1e9 ? "%.1f" : "%.6g", value);
  return buffer;
}

std::string dayClockText(const SLocalDay& day, double time) {
  // Rounding down keeps the clock from running ahead: 59.9 seconds into the day still shows second
  // 59.
  return localClockText(day.start + static_cast<std::int64_t>(std::floor(time)));
}

std::string shortNumber(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Without a decimal point the zeros are significant: 100 with no decimals must stay 100, while
  // 100.0 loses its zero and then its point.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative such as -0.04 at one decimal prints as -0.0 and is trimmed to -0.
  if (text == "-0") return "0";
  return text;
}
