#include "stress_view/view_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "common/calendar.h"

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Without a format argument to_chars writes the shortest exact form, at most 24 characters for a
  // double, so the buffer suffices.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string jsonReading(double value) {
  if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
  // NaN ends up here and becomes null.
  return jsonNumber(value);
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
        // escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string localDateTimeText(std::int64_t epochSecond) {
  const std::time_t seconds = static_cast<std::time_t>(epochSecond);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return "----------";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string localDateText(std::int64_t epochSecond) {
  const std::optional<SCalendarDate> date = localDateOf(epochSecond);
  return date ? date->text() : "----------";
}

std::string ageText(double seconds) {
  char text[48];
  if (!std::isfinite(seconds)) return "-";
  if (seconds < 0) seconds = 0;
  if (seconds < 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 120) {
    // Rounded down, so 119.9 shows as 119 s and not as 120 s.
    std::snprintf(text, sizeof text, "%.0f s", std::floor(seconds));
  } else if (seconds < 7200) {
    const long whole = static_cast<long>(seconds);
    std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
  } else if (seconds < 86400.0 * 3) {
    const long whole = static_cast<long>(seconds);
    std::snprintf(text, sizeof text, "%ld h %ld min", whole / 3600, whole % 3600 / 60);
  } else {
    // From three days on only whole days count: 300000 s gives 3 days.
    std::snprintf(text, sizeof text, "%.0f days", std::floor(seconds / 86400));
  }
  return text;
}
