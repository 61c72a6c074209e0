/*
 * Exercises a task result whose entries are a time with three doubles. Entries are added singly or
 * as a list, counted, sorted, and written as a count followed by fixed-size records. Write catches
 * stream exceptions entry by entry and reports them on stderr.
 */
#include "service/tasks/other/StratifResidual.h"

#include <gtest/gtest.h>

#include <sstream>

#include "service/tasks/tests/block_test_support.h"

namespace {

using blocktest::ByteReader;
using blocktest::sameBits;

TEST(StratifResult, AddKeepsThreeValuesAndCounts) {
  CStratifTaskResult result;
  EXPECT_EQ(result.taskType, TirelTaskStress);
  EXPECT_EQ(result.add(3, 1.0, 2.0, 3.0), 1u);
  EXPECT_EQ(result.add(CStratifResidual(86399, 0.0, 0.0, 0.0)), 2u);
  EXPECT_EQ(result.add(result.residuals), 4u);  // its own list, appended once
  // This is not size(): four entries are held, two of them at second 86399, and the answer is 2.
  EXPECT_EQ(result.get_CountResidual(), 2u);
  EXPECT_TRUE(sameBits(result.residuals[2].value3, 3.0));
  result.sort();
  EXPECT_EQ(result.size(), 4u);
  result.set_TypeTaskCalc(TypeTaskCalcDone);
  result.clear();
  EXPECT_EQ(result.size(), 0u);
  // Clearing empties the list but keeps the calculation state set just before.
  EXPECT_EQ(result.calcState, TypeTaskCalcDone);

  CStratifResidual residual(1, 2.0, 3.0, 4.0);
  residual.text = "x";
  residual.clear();
  EXPECT_TRUE(residual.text.empty());
  EXPECT_EQ(residual.time, 0);
  EXPECT_TRUE(sameBits(residual.value3, 0.0));
  EXPECT_EQ(residual.get_FormatString(), "");
  EXPECT_FALSE(residual < residual);
}

TEST(StratifResult, BlockBytes) {
  CStratifTaskResult result;
  // 1e-300 is too small for a float and would become 0 there, so the bit comparison below shows
  // that values are written as full doubles.
  result.add(-1, 0.5, -0.25, 1e-300);
  std::ostringstream out;
  EXPECT_TRUE(result.Write(&out));
  // An entry is 28 bytes, a 32-bit time and three doubles.
  ASSERT_EQ(out.str().size(), 4 + CStratifResidual::kEntryBytes);
  ByteReader block(out.str());
  EXPECT_EQ(block.int32(), 1);
  EXPECT_EQ(block.int32(), -1);
  EXPECT_TRUE(sameBits(block.float64(), 0.5));
  EXPECT_TRUE(sameBits(block.float64(), -0.25));
  EXPECT_TRUE(sameBits(block.float64(), 1e-300));
  EXPECT_FALSE(result.Write(nullptr));
}

TEST(StratifResult, StreamExceptionsAreReportedPerEntry) {
  CStratifTaskResult result;
  result.add(1, 1.0, 1.0, 1.0);
  result.add(2, 2.0, 2.0, 2.0);
  {
    // The count, the whole first entry and one byte of the second fit, so a single entry fails and
    // there is one report.
    blocktest::ThrowingStream stream(4 + 28 + 1);
    blocktest::StderrCapture err;
    EXPECT_TRUE(result.Write(&stream.out));
    EXPECT_EQ(err.text(), "Exception writing to file\n");
  }
  {
    blocktest::ThrowingStream stream(0);
    blocktest::StderrCapture err;
    EXPECT_TRUE(result.Write(&stream.out));
    EXPECT_EQ(err.text(), "Exception writing to file\n");  // the count; nothing more tried
  }
}

}  // namespace
