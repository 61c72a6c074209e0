// The fatigue curve file: usage worked out by hand from a three-point
// curve, and every way a curve file is refused.
#include "result_recorder/fatigue_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/sha256.h"
#include "common/testing/process_runner.h"
#include "result_recorder/tests/three_point_curve.h"

namespace {

using cyclestest::kThreePointCurve;

// Checks how a fatigue curve is parsed from text, how it is read from a path, and what usage a
// parsed curve gives for a stress cycle. The usage test gets its curve through a helper that
// expects valid text, while the refusal cases call the parser directly because they need its false
// result and its message. The last two tests go through the file system, one with a temporary
// directory and one with the shipped example. The tests share no state.
SFatigueCurve parsed(const std::string& text) {
  SFatigueCurve curve;
  std::string error;
  // A gtest ASSERT returns without a value, so it cannot be used in a function that returns one.
  // After a failure here the caller still gets a curve and goes on.
  EXPECT_TRUE(parseFatigueCurve(text, "curve.txt", curve, error)) << error;
  return curve;
}

TEST(FatigueCurve, UsageMatchesTheHandComputation) {
  const SFatigueCurve curve = parsed(kThreePointCurve);
  EXPECT_EQ("Three points, for tests", curve.name);
  EXPECT_EQ(sha256Hex(kThreePointCurve), curve.sha256);
  // Usage is count / N. N lies on a straight line between two points in log-log scale: from 1000
  // MPa to 100 MPa the cycles rise from 1e2 to 1e5, three decades over one, hence the exponent -3;
  // from 100 to 10 they rise from 1e5 to 1e7, hence -2.
  const struct {
    int node;  // 0: 10JEC11SR901 (K = 1), 1: 10JEC11SR902 (K = 2)
    double range;
    double count;
    double usage;
  } cases[] = {
      // SA = 160 / 2 * 1.25 = 100 = the knee: N = 1e5.
      {0, 160, 1, 1e-5},
      // SA = 200, top segment: N = 1e2 * 0.2^-3 = 12500.
      {0, 320, 1, 1.0 / 12500},
      // SA = 50, lower segment: N = 1e5 * 0.5^-2 = 4e5; three cycles.
      {0, 80, 3, 3.0 / 4e5},
      // K = 2: SA = 2 * 80 / 2 * 1.25 = 100, N = 1e5.
      {1, 80, 1, 1e-5},
      // A half cycle of the residue counts half.
      {0, 160, 0.5, 0.5e-5},
      // SA = 2000, above the first point, the top segment extended:
      // N = 1e2 * 2^-3 = 12.5.
      {0, 3200, 1, 1.0 / 12.5},
      // SA = 10 = the last point: N = 1e7; just below it nothing.
      {0, 16, 1, 1e-7},
      {0, 15.99, 1, 0},
      {0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("node " + std::to_string(c.node) + " range " + std::to_string(c.range));
    // The tolerance is relative, since the usages span many decades. For an expected usage of 0 it
    // is 0 as well, so those cases must give exactly 0.
    EXPECT_NEAR(c.usage, cycleUsage(curve, c.node, c.range, c.count), c.usage * 1e-12);
  }
  // This takes the amplitude itself, with no halving, factor or modulus ratio applied. Below the
  // last point, 10, the allowed number is infinite, which is what makes the usage of such a cycle
  // 0.
  EXPECT_TRUE(std::isinf(allowedCycles(curve, 9.999)));
}

TEST(FatigueCurve, RefusesABrokenFileNamingTheLine) {
  const std::string head = "name N\ncurve_modulus 200000\nmaterial_modulus 160000\n";
  const std::string points = "point 1000 100\npoint 100 1e5\n";
  // A fault of one line is reported with its number, something absent from the whole file without
  // one. Where a line has two faults the case fixes which is named: a second material_modulus with
  // two values is reported as given twice.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {head + "point 1000 100\npoint 1000 1e5\n",
       "curve.txt:5: amplitudes must fall from point to point (1000 after 1000)"},
      {head + "point 1000 100\npoint 2000 1e5\n", "curve.txt:5: amplitudes must fall"},
      {head + "point 1000 100\npoint 100 100\n",
       "curve.txt:5: cycles must rise from point to point (100 after 100)"},
      {head + points + "point -5 1e8\n", "curve.txt:6: amplitude \"-5\" is no positive number"},
      {head + points + "point 5 0\n", "curve.txt:6: cycles \"0\" is no positive number"},
      {head + "point 1e3x 100\n" + points, "curve.txt:4: amplitude \"1e3x\" is no positive number"},
      {head + points + "point 10 nan\n", "curve.txt:6: cycles \"nan\" is no positive number"},
      {head + points + "point 10\n", "curve.txt:6: a point is an amplitude (MPa) and a number"},
      {head + points + "point 10 1e6 3\n", "curve.txt:6: a point is an amplitude"},
      {head + "point 1000 100\n", "curve.txt: fewer than two points"},
      {head + points + "curve_modulus 190000\n", "curve.txt:6: curve_modulus given twice"},
      {head + "name Other\n" + points, "curve.txt:4: name given twice"},
      {head + points + "slope 3\n", "curve.txt:6: unknown key \"slope\""},
      {head + points + "Point 10 1e7\n", "curve.txt:6: unknown key \"Point\""},
      {head + points + "factor 10JEC11SB901 1.5\n", "curve.txt:6: unknown node \"10JEC11SB901\""},
      {head + points + "factor 10JEC11SR901 1.5\nfactor 10JEC11SR901 2\n",
       "curve.txt:7: factor of 10JEC11SR901 given twice"},
      {head + points + "factor 10JEC11SR901 -1\n", "curve.txt:6: factor \"-1\" is no positive"},
      {head + points + "factor 10JEC11SR901\n", "curve.txt:6: a factor is a node's SigmaR name"},
      {"name N\ncurve_modulus 200000\n" + points, "curve.txt: no material_modulus"},
      {"curve_modulus 200000\nmaterial_modulus 1\n" + points, "curve.txt: no name"},
      {"name\n" + points, "curve.txt:1: empty name"},
      {head + "material_modulus 1 2\n", "curve.txt:4: material_modulus given twice"},
      {"name N\ncurve_modulus 2e5 2\n", "curve.txt:2: more than one value"},
      {"", "curve.txt: no name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SFatigueCurve curve;
    std::string error;
    EXPECT_FALSE(parseFatigueCurve(c.text, "curve.txt", curve, error));
    // Position 0 means the message must begin with the expected text; it may go on after it, so a
    // case can give only the start.
    EXPECT_EQ(0u, error.find(c.message)) << error;
  }
}

TEST(FatigueCurve, ReadsOnlyARegularFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "curve.txt", kThreePointCurve);
  SFatigueCurve curve;
  std::string error;
  ASSERT_TRUE(readFatigueCurve(dir / "curve.txt", curve, error)) << error;
  EXPECT_EQ(3u, curve.points.size());
  EXPECT_FALSE(readFatigueCurve(dir / "missing.txt", curve, error));
  EXPECT_EQ("cannot read the curve file " + dir / "missing.txt", error);
  // A directory exists and on POSIX systems can even be opened for reading, so a successful open
  // alone would not be enough to refuse it.
  EXPECT_FALSE(readFatigueCurve(dir.path(), curve, error));
  EXPECT_EQ("cannot read the curve file " + dir.path(), error);
}

// The shipped example reads, says what it is, and is the power law its
// comment states.
TEST(FatigueCurve, TheShippedExampleReads) {
  SFatigueCurve curve;
  std::string error;
  ASSERT_TRUE(readFatigueCurve(EXAMPLE_CURVE, curve, error)) << error;
  EXPECT_NE(std::string::npos, curve.name.find("not a design curve"));
  for (const SCurvePoint& point : curve.points) {
    // The law is N = 10 * (4000 / SA)^3: an amplitude of 400 would give 10 * 10^3 = 10000 cycles.
    // The loop cannot pass on an empty list, because a curve with fewer than two points is
    // refused.
    EXPECT_NEAR(10 * std::pow(4000 / point.amplitude, 3), point.cycles, point.cycles * 1e-12);
  }
}

}  // namespace
