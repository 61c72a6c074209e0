#include "common/duration_text.h"

#include <cmath>
#include <cstdio>

std::string durationText(double seconds) {
  // Past this the whole seconds no longer fit an integer.
  constexpr double kLongest = 9.0e15;
  if (!(seconds >= 0) || seconds > kLongest) return "-";
  const long long whole = std::llround(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}
