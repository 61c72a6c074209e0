/*
 * Exercises a task result of (time, value) entries, from adding and stable sorting by time to the
 * binary block. Its Write answers false for an empty list, a null stream and a stream failure, so
 * callers cannot tell these apart by the return value alone.
 */
#include "service/tasks/other/TemperatureTaskResult.h"

#include <gtest/gtest.h>

#include <sstream>

#include "service/tasks/tests/block_test_support.h"

namespace {

using blocktest::ByteReader;
using blocktest::sameBits;

TEST(TemperatureResult, DefaultsAddAndSort) {
  CTemperatureTaskResult result;
  EXPECT_EQ(result.taskType, TirelTaskTemperature);
  EXPECT_EQ(result.scale, 1.0);
  EXPECT_TRUE(result.firstText.empty() && result.secondText.empty());
  EXPECT_EQ(result.add(30, 3.0), 1u);
  EXPECT_EQ(result.add(CTemperatureResidual(10, 1.0)), 2u);
  EXPECT_EQ(result.add({CTemperatureResidual(20, 2.0), CTemperatureResidual(10, 1.5)}), 4u);
  result.sort();
  std::vector<std::int32_t> times;
  for (const auto& r : result.residuals) times.push_back(r.time);
  EXPECT_EQ(times, (std::vector<std::int32_t>{10, 10, 20, 30}));
  EXPECT_TRUE(sameBits(result.residuals[0].value, 1.0));  // equal times keep their order
  // The order looks at time alone: both entries have time 10, so 1.0 and 1.5 do not decide it.
  EXPECT_FALSE(result.residuals[0] < result.residuals[1]);
  EXPECT_TRUE(result.residuals[1] < result.residuals[2]);

  CTemperatureTaskResult copy(result);
  result.clear();
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_EQ(result.size(), 0u);
}

TEST(TemperatureResult, WriteReturnsFalseWhenEmpty) {
  CTemperatureTaskResult result;
  std::ostringstream out;
  EXPECT_FALSE(result.Write(&out));
  // False does not mean an untouched stream: the zero count has gone out as four bytes.
  EXPECT_EQ(out.str(), std::string(4, '\0'));
  EXPECT_FALSE(result.Write(nullptr));
}

TEST(TemperatureResult, BlockBytes) {
  CTemperatureTaskResult result;
  result.add(7, -273.15);
  result.add(8, 0.0);
  std::ostringstream out;
  EXPECT_TRUE(result.Write(&out));
  // An entry is 12 bytes, a 32-bit time and one double.
  ASSERT_EQ(out.str().size(), 4 + 2 * CTemperatureResidual::kEntryBytes);
  ByteReader block(out.str());
  EXPECT_EQ(block.int32(), 2);
  EXPECT_EQ(block.int32(), 7);
  EXPECT_TRUE(sameBits(block.float64(), -273.15));
  EXPECT_EQ(block.int32(), 8);
  EXPECT_TRUE(sameBits(block.float64(), 0.0));
}

TEST(TemperatureResult, StreamExceptionsStopTheBlock) {
  CTemperatureTaskResult result;
  result.add(1, 1.0);
  result.add(2, 2.0);
  // Budget 0 fails on the count; budget 9 passes the count and fails 5 bytes into the first entry.
  // Either way the second entry is not tried and Write returns false.
  for (std::size_t budget : {std::size_t{0}, std::size_t{4 + 5}}) {
    blocktest::ThrowingStream stream(budget);
    blocktest::StderrCapture err;
    EXPECT_FALSE(result.Write(&stream.out)) << "budget " << budget;
    // One report: the block stops at the first failure.
    EXPECT_EQ(err.text(), "Exception writing to file temperature residual\n");
  }
}

}  // namespace
