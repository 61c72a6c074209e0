/*
 * Pins down how one recorded line becomes a double, and the text edit that cuts a piece out of a
 * string. Conversion cases run with stdout captured, because what get_value prints is checked
 * along with what it returns. Ordinary and unreadable values must print nothing, while a QNAN mark
 * must print three exact lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "input_provider/line_value.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::sameValue;

TEST(Replace, ReplacesOnlyTheFirstOccurrence) {
  std::string text = "aXQ01bXQ01";
  EXPECT_TRUE(replace(text, "XQ01", ""));
  EXPECT_EQ("abXQ01", text);
  EXPECT_TRUE(replace(text, "b", "_long_"));
  EXPECT_EQ("a_long_XQ01", text);
  // A near miss: the text holds "_XQ01" with a single zero, so the search fails and the string
  // must stay as it was.
  EXPECT_FALSE(replace(text, "_XQ001", ""));
  EXPECT_EQ("a_long_XQ01", text);
}

TEST(NaNText, IsWhatTheStreamWritesForAQuietNaN) { EXPECT_EQ("nan", g_strNANValue); }

TEST(GetValue, ConvertsTheTextAfterTheFirstSeparator) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* line;
    double value;
  };
  const Case cases[] = {
      {"10JEA10FG909;1.5", 1.5},      {"10JEA10FG909;-273.15", -273.15},
      {"10JEA10FG909; \t42", 42.0},    // leading white space skipped
      {"10JEA10FG909;12.5abc", 12.5},  // numeric prefix kept
      {"10JEA10FG909;3;4", 3.0},       // only the first ";" separates
      {"10JEA10FG909;1e3", 1000.0},   {"10JEA10FG909;0x10", 16.0},
      {"10JEA10FG909;+2.25", 2.25},   {"10JEA10FG909;7\r", 7.0},
      {"10JEA10FG909;nan", kNaN},  // the recorder's missing value
      {"10JEA10FG909;abc", kNaN},  // no number at all: no value
      {"10JEA10FG909;", kNaN},        {"10JEA10FG909;   ", kNaN},
      {"10JEA10FG909;-", kNaN},       {"no separator", kNaN},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const double value = get_value(c.line);
    // Silence is required even where the result is NaN; only the mark tested below prints.
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.line;
    // A plain == would fail the NaN rows, since NaN never equals itself.
    EXPECT_TRUE(sameValue(c.value, value)) << c.line << " gave " << value;
  }
}

// The mark must win over the numeric prefix rule, by which "1.#QNAN" would read as 1. It counts
// before the separator too: the last case has the clean value text 5 and still gives NaN.
TEST(GetValue, QNaNMarkAnywhereGivesNaNWithThreeLines) {
  struct Case {
    const char* line;
    const char* output;
  };
  const Case cases[] = {
      {"10JEA10FG909;1.#QNAN",
       "NaN values in file 1.#QNAN\nReturn value nan\nstrDataFromLine = 1.#QNAN\n"},
      {"10JEA10FG909;-1.#QNAN0",
       "NaN values in file -1.#QNAN0\nReturn value nan\nstrDataFromLine = -1.#QNAN0\n"},
      {"1.#QNAN 10JEA10FG909;5", "NaN values in file 5\nReturn value nan\nstrDataFromLine = 5\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const double value = get_value(c.line);
    EXPECT_EQ(c.output, testing::internal::GetCapturedStdout());
    EXPECT_TRUE(std::isnan(value)) << c.line;
  }
}

}  // namespace
