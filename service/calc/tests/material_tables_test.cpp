/*
 * Calls the three table interpolations through one function-pointer type and checks both results
 * of a call: the returned double and the text on standard output. Inside the range the value must
 * be exact and the output empty; outside it, or for NaN, a message and -1 are expected. Captures
 * are started and ended in strict pairs, because googletest allows only one at a time.
 */
#include "service/calc/material_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <string>

namespace {

using Interpolation = double (*)(const double&);

// The table name only labels failures. For example, alpha holds 1.12e-5 at 100 and 1.16e-5 at 200,
// so 150 gives (1.16e-5 - 1.12e-5) * 50 / 100 + 1.12e-5 = 1.14e-5.
struct TableCase {
  const char* table;
  Interpolation interpolate;
  double t;
  double expected;
};

// Expected values are the tables' points and the doubles an independent
// model gives for (v1 - v0) * (t - k0) / (k1 - k0) + v0 evaluated in that
// order; every one must match to the bit.
const TableCase kInRange[] = {
    {"alpha", interpolateAlpha, 0.0, 1.12e-5},
    {"alpha", interpolateAlpha, 100.0, 1.12e-5},
    {"alpha", interpolateAlpha, 200.0, 1.16e-5},
    {"alpha", interpolateAlpha, 300.0, 1.27e-5},
    {"alpha", interpolateAlpha, 400.0, 1.32e-5},
    {"alpha", interpolateAlpha, 150.0, 0x1.7e85411d00c1cp-17},  // 1.14e-5
    {"alpha", interpolateAlpha, 250.0, 0x1.97afb48e11a62p-17},  // 1.215e-5
    {"alpha", interpolateAlpha, 123.4, 0x1.7af34909f57c6p-17},
    {"alpha", interpolateAlpha, 399.9, 0x1.bae6d7762f428p-17},
    {"alphaSurface", interpolateAlphaSurface, 0.0, 1.57e-5},
    {"alphaSurface", interpolateAlphaSurface, 20.0, 1.57e-5},
    {"alphaSurface", interpolateAlphaSurface, 200.0, 0x1.132576b20e04ap-16},  // 1.64e-5
    {"alphaSurface", interpolateAlphaSurface, 287.3, 0x1.19fb3bbb9111ep-16},
    {"alphaSurface", interpolateAlphaSurface, 400.0, 1.71e-5},
    {"eSurface", interpolateESurface, 0.0, 144000.0},
    {"eSurface", interpolateESurface, 100.0, 140333.33333333334},
    {"eSurface", interpolateESurface, 287.3, 126598.0},
    {"eSurface", interpolateESurface, 350.0, 122000.0},
    {"eSurface", interpolateESurface, 400.0, 122000.0},
};

TEST(MaterialTablesTest, InterpolatesBitExactlyWithoutMessage) {
  for (const TableCase& c : kInRange) {
    testing::internal::CaptureStdout();
    const double value = c.interpolate(c.t);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(value, c.expected) << c.table << " at " << c.t;
    EXPECT_EQ(output, "") << c.table << " at " << c.t;
  }
}

// EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place, so plain decimals
// can stand here.
TEST(MaterialTablesTest, GivesTheRoundedFiguresOfTheDatasheet) {
  EXPECT_DOUBLE_EQ(interpolateAlpha(150.0), 1.14e-5);
  EXPECT_DOUBLE_EQ(interpolateAlpha(250.0), 1.215e-5);
  EXPECT_DOUBLE_EQ(interpolateAlphaSurface(200.0), 1.64e-5);
}

// 0 and 400 still count as inside, so -0.5, -1e-9 and 400.5 probe both ends for any tolerance. NaN
// compares false with either limit, so testing only for t below or above them would let it
// through.
TEST(MaterialTablesTest, OutOfRangeOrNaNPrintsMessageAndGivesMinusOne) {
  const struct {
    double t;
    const char* message;
  } cases[] = {
      {-0.5, "Invalid temperature (-0.5)\n"},
      {400.5, "Invalid temperature (400.5)\n"},
      {-1e-9, "Invalid temperature (-1e-09)\n"},
      {1234567.0, "Invalid temperature (1.23457e+06)\n"},
      {std::numeric_limits<double>::quiet_NaN(), "Invalid temperature (nan)\n"},
      {std::numeric_limits<double>::infinity(), "Invalid temperature (inf)\n"},
  };
  const Interpolation functions[] = {interpolateAlpha, interpolateAlphaSurface,
                                     interpolateESurface};
  for (Interpolation interpolate : functions) {
    for (const auto& c : cases) {
      testing::internal::CaptureStdout();
      const double value = interpolate(c.t);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
      EXPECT_EQ(value, -1.0) << c.message;
    }
  }
}

// The message keeps the default number format even when another part of
// the program has switched std::cout to fixed notation.
TEST(MaterialTablesTest, MessageIgnoresFormatFlagsOfStandardOutput) {
  // Format flags and precision of std::cout last for the whole process, so both are put back
  // before the check. With fixed and precision 2 the number would read -0.50.
  const std::ios_base::fmtflags saved = std::cout.flags();
  const std::streamsize savedPrecision = std::cout.precision(2);
  std::cout << std::fixed;
  testing::internal::CaptureStdout();
  interpolateAlpha(-0.5);
  const std::string output = testing::internal::GetCapturedStdout();
  std::cout.flags(saved);
  std::cout.precision(savedPrecision);
  EXPECT_EQ(output, "Invalid temperature (-0.5)\n");
}

}  // namespace
