#include "service/calc/material_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

namespace {

struct CTemperaturePoint {
  std::uint32_t key;  // whole degrees Celsius
  double value;
};

template <std::size_t N>
constexpr bool isAscending(const std::array<CTemperaturePoint, N>& table) {
  for (std::size_t i = 1; i < N; ++i) {
    if (table[i - 1].key >= table[i].key) return false;
  }
  return true;
}

// Kept as sorted arrays rather than ordered maps: the walk over neighbouring
// points is the same, without a node allocation or a pointer chase.
constexpr std::array<CTemperaturePoint, 5> g_AlphaTMap{{
    {0, 1.12e-5},
    {100, 1.12e-5},
    {200, 1.16e-5},
    {300, 1.27e-5},
    {400, 1.32e-5},
}};

constexpr std::array<CTemperaturePoint, 4> g_AlphaTMapSurface{{
    {0, 1.57e-5},
    {50, 1.57e-5},
    {350, 1.71e-5},
    {400, 1.71e-5},
}};

constexpr std::array<CTemperaturePoint, 4> g_ETMapSurface{{
    {0, 144000.0},
    {50, 144000.0},
    {350, 122000.0},
    {400, 122000.0},
}};

static_assert(isAscending(g_AlphaTMap) && isAscending(g_AlphaTMapSurface) &&
              isAscending(g_ETMapSurface));

void reportInvalidTemperature(double t) {
  // Formatted on a fresh stream so that flags someone set on std::cout
  // cannot change the text.
  std::ostringstream text;
  text << "Invalid temperature (" << t << ")\n";
  std::cout << text.str() << std::flush;
}

// The first pair of neighbouring points whose closed interval holds t is
// used, so an inner key takes the value of the pair below it. NaN matches
// no pair.
template <std::size_t N>
double interpolate(const std::array<CTemperaturePoint, N>& table, double t) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const double lowKey = table[i].key;
    const double highKey = table[i + 1].key;
    if (t >= lowKey && t <= highKey) {
      const double lowValue = table[i].value;
      const double highValue = table[i + 1].value;
      return (highValue - lowValue) * (t - lowKey) / (highKey - lowKey) + lowValue;
    }
  }
  reportInvalidTemperature(t);
  return -1.0;
}

}  // namespace

double interpolateAlpha(const double& t) { return interpolate(g_AlphaTMap, t); }

double interpolateAlphaSurface(const double& t) { return interpolate(g_AlphaTMapSurface, t); }

double interpolateESurface(const double& t) { return interpolate(g_ETMapSurface, t); }
