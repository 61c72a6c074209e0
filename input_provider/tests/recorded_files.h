// Small recordings for the replay tests: block texts in the plant's format.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input_provider/sensor_tables.h"

namespace replaytest {

// The value text the recordings below give sensor `slot` of the block at
// `seconds` ("3600.07"), and the double it stands for.
inline std::string sampleText(std::int64_t seconds, int slot) {
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%02d", slot);
  return std::to_string(seconds) + fraction;
}
inline double sampleValue(std::int64_t seconds, int slot) {
  return std::strtod(sampleText(seconds, slot).c_str(), nullptr);
}

// One block: the header, then "CODE;value" for every sensor in table order.
inline std::string blockText(std::int64_t seconds, const SValueDesc* table, int count) {
  std::string text = std::to_string(seconds) + "\n";
  for (int i = 0; i < count; ++i) text += table[i].strName + ";" + sampleText(seconds, i) + "\n";
  return text;
}

inline std::string blockM(std::int64_t seconds) {
  return blockText(seconds, g_ValueDescM, kValuesMCount);
}
inline std::string blockT(std::int64_t seconds) {
  return blockText(seconds, g_ValueDescT, kValuesTCount);
}

// Bitwise equality that treats every NaN as equal to every other NaN.
inline bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace replaytest
