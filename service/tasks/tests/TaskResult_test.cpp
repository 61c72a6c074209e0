/*
 * Exercises the calculation state shared by the task results, the stress result with its residual
 * list and binary block, and the averaging helpers that skip NaN. Reports of done and not done are
 * folded into one state that outlives clear. Residuals are added, copied and written as fixed-size
 * entries, with stream failures reported on stderr. Doubles are compared by bit pattern where
 * signed zero or the last bit matters.
 */
#include "service/tasks/TaskResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "service/tasks/tests/block_test_support.h"

namespace {

using blocktest::ByteReader;
using blocktest::sameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The report is a plain int, cast at the call, so the table can use raw numbers.
struct StateStep {
  TTypeTaskCalc from;
  int report;
  TTypeTaskCalc expected;
};

// The first report sets the state, and repeating it changes nothing. A report that contradicts it
// gives partial, and from partial neither report leads back: done followed by not done stays
// partial whatever comes next.
TEST(CalcState, TransitionsFollowTheReports) {
  const StateStep steps[] = {
      {TypeTaskCalcNoData, 1, TypeTaskCalcDone},     {TypeTaskCalcNoData, 2, TypeTaskCalcNotDone},
      {TypeTaskCalcDone, 1, TypeTaskCalcDone},       {TypeTaskCalcDone, 2, TypeTaskCalcPartial},
      {TypeTaskCalcNotDone, 1, TypeTaskCalcPartial}, {TypeTaskCalcNotDone, 2, TypeTaskCalcNotDone},
      {TypeTaskCalcPartial, 1, TypeTaskCalcPartial}, {TypeTaskCalcPartial, 2, TypeTaskCalcPartial},
  };
  for (const StateStep& step : steps) {
    CStressTaskResult result;
    result.calcState = step.from;
    result.set_TypeTaskCalc(static_cast<TTypeTaskCalc>(step.report));
    EXPECT_EQ(result.calcState, step.expected) << "from " << step.from << " report " << step.report;
  }
}

// Reports 1 and 2 are the ones that move the state. Other numbers leave it as it was, including
// values outside the named states.
TEST(CalcState, OtherValuesAreIgnored) {
  for (TTypeTaskCalc from : {TypeTaskCalcNoData, TypeTaskCalcDone, TypeTaskCalcNotDone}) {
    for (int report : {0, 3, 4, -1, 7}) {
      CStressTaskResult result;
      result.calcState = from;
      result.set_TypeTaskCalc(static_cast<TTypeTaskCalc>(report));
      EXPECT_EQ(result.calcState, from) << "report " << report;
    }
  }
}

TEST(CalcState, ClearKeepsTheStateAndEmptiesTheList) {
  CStressTaskResult result;
  result.set_TypeTaskCalc(TypeTaskCalcNotDone);
  result.add(4, 1.0, 2.0, 0.0);
  result.clear();
  EXPECT_EQ(result.size(), 0u);
  // The state survives clear, so a reused result goes on folding new reports into the old state.
  EXPECT_EQ(result.calcState, TypeTaskCalcNotDone);
  EXPECT_EQ(result.taskType, TirelTaskStress);
}

TEST(CalcState, TextsAreTheDoublyEncodedPhrases) {
  struct Case {
    int state;
    const char* text;
    std::size_t bytes;
  };
  // Texts are compared byte for byte, so this source must keep its encoding; the byte counts catch
  // a re-encoding that changed both sides alike. States 7 and -2 have no phrase of their own and
  // get the one for state 1.
  const Case cases[] = {
      {0, "РЅРµС‚ РґР°РЅРЅС‹С… Рѕ СЂР°СЃС‡РµС‚Рµ Р·Р°РґР°С‡Рё", 102},
      {1, "Р·Р°РґР°С‡Р° СЂР°СЃС‡РёС‚Р°РЅР°", 64},
      {2, "Р·Р°РґР°С‡Р° РЅРµ СЂР°СЃС‡РёС‚Р°РЅР°", 73},
      {3, "Р·Р°РґР°С‡Р° СЂР°СЃС‡РёС‚Р°РЅР° С‡Р°СЃС‚РёС‡РЅРѕ", 100},
      {7, "Р·Р°РґР°С‡Р° СЂР°СЃС‡РёС‚Р°РЅР°", 64},
      {-2, "Р·Р°РґР°С‡Р° СЂР°СЃС‡РёС‚Р°РЅР°", 64},
  };
  for (const Case& c : cases) {
    CStressTaskResult result;
    result.calcState = static_cast<TTypeTaskCalc>(c.state);
    EXPECT_EQ(result.get_FormatTypeCalc(), c.text) << "state " << c.state;
    EXPECT_EQ(result.get_FormatTypeCalc().size(), c.bytes) << "state " << c.state;
  }
}

TEST(StressResult, AddOverloadsAndCounts) {
  CStressTaskResult result;
  EXPECT_EQ(result.add(CStressResidual(0, 1.0, 2.0)), 1u);
  EXPECT_EQ(result.add(86399, 3.0, 4.0, 123.0), 2u);
  EXPECT_EQ(result.add({CStressResidual(5, 5.0, 6.0), CStressResidual(86399, 0.0, 0.0)}), 4u);
  EXPECT_EQ(result.size(), 4u);
  // Not the same as size(): four residuals are held, two of them at second 86399, and the answer
  // is 2.
  EXPECT_EQ(result.get_CountResidual(), 2u);
  // An empty list is accepted and returns the unchanged size.
  EXPECT_EQ(result.add(std::vector<CStressResidual>{}), 4u);

  // The fourth number never reaches the stored residual.
  CStressTaskResult other;
  other.add(86399, 3.0, 4.0, -9.0);
  EXPECT_TRUE(other.residuals[0].text.empty());
  EXPECT_EQ(other.residuals[0].time, result.residuals[1].time);
  EXPECT_TRUE(sameBits(other.residuals[0].value1, result.residuals[1].value1));
  EXPECT_TRUE(sameBits(other.residuals[0].value2, result.residuals[1].value2));
}

// The checks at the end show that residuals with different times are not less than one another in
// either direction. Sorting therefore promises no order by time, and the test checks just that
// nothing is lost: 9 + 3 + 7 + 1 = 20.
TEST(StressResult, SortKeepsEveryResidual) {
  CStressTaskResult result;
  for (int t : {9, 3, 7, 1}) result.add(t, t * 1.0, 0.0, 0.0);
  result.sort();
  ASSERT_EQ(result.size(), 4u);
  int sum = 0;
  for (const CStressResidual& r : result.residuals) sum += r.time;
  EXPECT_EQ(sum, 20);
  EXPECT_FALSE(result.residuals[0] < result.residuals[1]);
  EXPECT_FALSE(result.residuals[1] < result.residuals[0]);
}

TEST(StressResult, CopyIsIndependent) {
  CStressTaskResult result;
  result.spareNumber = 3;
  result.spareText = "x";
  result.set_TypeTaskCalc(TypeTaskCalcDone);
  result.add(1, 1.0, 1.0, 0.0);
  // The copy owns its list and state, so what is added or reported to the source afterwards does
  // not reach it.
  CStressTaskResult copy(result);
  result.add(2, 2.0, 2.0, 0.0);
  result.set_TypeTaskCalc(TypeTaskCalcNotDone);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy.calcState, TypeTaskCalcDone);
  EXPECT_EQ(copy.spareNumber, 3);
  EXPECT_EQ(copy.spareText, "x");
}

TEST(StressResultWrite, BlockBytes) {
  CStressTaskResult result;
  std::ostringstream empty;
  // An empty list counts as success and still writes its zero count.
  EXPECT_TRUE(result.Write(&empty));
  EXPECT_EQ(empty.str(), std::string(4, '\0'));

  CStressResidual first(-7, 1.5, kNaN);
  first.text = "never written";
  result.add(first);
  // -0.0 equals 0.0 under ==, so the bit comparison below is what proves that the sign is kept.
  result.add(86399, -0.0, 1e300, 0.0);
  std::ostringstream out;
  EXPECT_TRUE(result.Write(&out));
  // An entry is 20 bytes, a 32-bit time and two doubles. The text of the first residual adds
  // nothing to the size.
  ASSERT_EQ(out.str().size(), 4u + 2 * CStressResidual::kEntryBytes);
  ByteReader block(out.str());
  EXPECT_EQ(block.int32(), 2);
  EXPECT_EQ(block.int32(), -7);
  EXPECT_TRUE(sameBits(block.float64(), 1.5));
  EXPECT_TRUE(std::isnan(block.float64()));
  EXPECT_EQ(block.int32(), 86399);
  EXPECT_TRUE(sameBits(block.float64(), -0.0));
  EXPECT_TRUE(sameBits(block.float64(), 1e300));
  EXPECT_EQ(block.remaining(), 0u);

  // Little-endian on the target: count 2 starts with byte 2.
  EXPECT_EQ(out.str()[0], '\x02');
  // Offset 4 is the first entry's time: -7 is FFFFFFF9 in 32 bits, and its low byte comes first.
  EXPECT_EQ(out.str()[4], '\xf9');
}

TEST(StressResultWrite, NullStreamWritesNothing) {
  CStressTaskResult result;
  result.add(1, 1.0, 1.0, 1.0);
  EXPECT_FALSE(result.Write(nullptr));
  EXPECT_FALSE(result.residuals[0].Write(nullptr));
}

TEST(StressResultWrite, FailingEntryIsReportedAndTheRestTried) {
  CStressTaskResult result;
  for (int t = 1; t <= 3; ++t) result.add(t, 1.0, 2.0, 0.0);
  // Count and first entry fit; the second entry fails half-way.
  blocktest::ThrowingStream stream(4 + 20 + 10);
  blocktest::StderrCapture err;
  // Write returns true although two entries failed; the reports on stderr are the sign of loss.
  EXPECT_TRUE(result.Write(&stream.out));
  // Once bad, the stream refuses the third entry as well.
  EXPECT_EQ(err.text(), "Exception writing to file\nException writing to file\n");
  // Bytes sent before the failure stay in the stream: 4 + 20 + 10 = 34, so the block ends in the
  // middle of an entry.
  EXPECT_EQ(stream.buf.written().size(), 34u);
}

TEST(StressResultWrite, FailingCountEndsTheBlock) {
  CStressTaskResult result;
  result.add(1, 1.0, 2.0, 0.0);
  // The failure falls inside the 4-byte count. The entry is then not tried, since without a count
  // a reader could not use it, and there is one report instead of two.
  blocktest::ThrowingStream stream(2);
  blocktest::StderrCapture err;
  EXPECT_TRUE(result.Write(&stream.out));
  EXPECT_EQ(err.text(), "Exception writing to file\n");
}

TEST(StressResidual, DefaultsAndClear) {
  CStressResidual residual(5, 1.0, 2.0);
  residual.text = "t";
  residual.clear();
  EXPECT_TRUE(residual.text.empty());
  EXPECT_EQ(residual.time, 0);
  EXPECT_TRUE(sameBits(residual.value1, 0.0));
  EXPECT_TRUE(sameBits(residual.value2, 0.0));
  EXPECT_EQ(residual.get_FormatString(), "");
}

// Adding a pair stores one number: the mean of both, the other one if one is NaN, or NaN if both
// are.
TEST(MeanValue, PairsAndMean) {
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {{1.0, 2.0, 1.5},
                        {kNaN, 4.0, 4.0},
                        {4.0, kNaN, 4.0},
                        {kNaN, kNaN, kNaN},
                        {0.1, 0.2, (0.1 + 0.2) * 0.5}};
  for (const Case& c : cases) {
    CMeanValue mean;
    mean.add(c.a, c.b);
    ASSERT_EQ(mean.values.size(), 1u);
    // NaN is tested by kind because different NaN bit patterns are equally valid.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(mean.values[0]));
    } else {
      EXPECT_TRUE(sameBits(mean.values[0], c.expected)) << c.a << " " << c.b;
    }
  }
}

TEST(MeanValue, MeanSkipsNaN) {
  CMeanValue mean;
  // The mean is NaN both for an empty list and for one holding nothing but NaN; isHaveNaNValue
  // tells the two apart.
  EXPECT_TRUE(std::isnan(mean.get_Value()));
  EXPECT_FALSE(mean.isHaveNaNValue());
  mean.add(kNaN);
  EXPECT_TRUE(std::isnan(mean.get_Value()));
  EXPECT_TRUE(mean.isHaveNaNValue());
  mean.add(1.0);
  mean.add(3.0);
  // The divisor counts the numbers that are not NaN: (1 + 3) / 2, not / 3.
  EXPECT_TRUE(sameBits(mean.get_Value(), 2.0));
  // Summed left to right, then divided once.
  CMeanValue order;
  for (double v : {0.1, 0.2, 0.3}) order.add(v);
  // Floating-point addition depends on order, so summing differently could change the last bit and
  // fail here.
  EXPECT_TRUE(sameBits(order.get_Value(), ((0.1 + 0.2) + 0.3) / 3.0));
}

// Infinity is not NaN, and an empty list holds none.
TEST(HaveNaNValue, Lists) {
  EXPECT_FALSE(haveNaNValue({}));
  EXPECT_FALSE(haveNaNValue({1.0, -std::numeric_limits<double>::infinity()}));
  EXPECT_TRUE(haveNaNValue({1.0, kNaN}));
}

}  // namespace
