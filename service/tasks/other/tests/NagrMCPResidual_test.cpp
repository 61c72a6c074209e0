/*
 * Exercises a task result that holds residuals, where a residual is an integer key with a list of
 * (kind, value) pairs. The cases follow the data through it: single pairs merge into a residual by
 * key, a list add filters out negligible residuals, sort orders by key, and Write turns the rest
 * into a binary block. Null streams are refused with false, while exceptions from the stream pass
 * through to the caller.
 */
#include "service/tasks/other/NagrMCPResidual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "service/tasks/tests/block_test_support.h"

namespace {

using blocktest::ByteReader;
using blocktest::sameBits;
using Pairs = std::vector<CNagrMCPResidual::Pair>;

// The three-argument add returns true when the pair joined an existing residual. False covers two
// different outcomes: key 7 was new and a residual was created, or kind 1 was already there and
// its first value 2.0 stayed. The return value is therefore no sign that nothing was stored.
TEST(NagrResult, AddPairRules) {
  CNagrMCPTaskResult result;
  EXPECT_EQ(result.taskType, TirelTaskNagr);
  EXPECT_FALSE(result.add(7, 1, 2.0));  // new residual
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FALSE(result.add(7, 1, 3.0));  // kind already there
  EXPECT_EQ(result.residuals[0].pairs, (Pairs{{1, 2.0}}));
  EXPECT_TRUE(result.add(7, 2, 3.0));
  EXPECT_EQ(result.residuals[0].pairs, (Pairs{{1, 2.0}, {2, 3.0}}));
  EXPECT_EQ(result.size(), 1u);

  // With the key twice, pairs go to the later residual.
  result.add(CNagrMCPResidual(7, {}));
  // Kind 1 is already in the first residual with key 7, so true here shows that the duplicate
  // check looks at the later residual alone.
  EXPECT_TRUE(result.add(7, 1, 9.0));
  EXPECT_EQ(result.residuals[1].pairs, (Pairs{{1, 9.0}}));
  EXPECT_EQ(result.residuals[0].pairs.size(), 2u);
}

TEST(NagrResult, ListAddDropsNegligibleResiduals) {
  CNagrMCPTaskResult result;
  result.add(CNagrMCPResidual(1, {{0, 0.000001}, {1, -0.01}, {2, 0.04}}));  // all small: dropped
  result.add(CNagrMCPResidual(2, {{0, 0.000001}, {1, 1.0}, {2, 1.0}}));     // one small: kept
  result.add(CNagrMCPResidual(3, {}));                                      // no pairs: kept
  // Three small pairs and one of a kind that is never small: dropped.
  result.add(CNagrMCPResidual(4, {{0, 0.0}, {1, 0.0}, {2, 0.0}, {5, 0.0}}));
  // Four small pairs is not exactly three: kept.
  result.add(CNagrMCPResidual(6, {{0, 0.0}, {0, 0.0}, {1, 0.0}, {2, 0.0}}));
  result.add(CNagrMCPResidual(5, {{0, 0.000005}, {1, 0.05}, {2, 0.05}}));  // at thresholds: kept
  const std::vector<CNagrMCPResidual> incoming{
      CNagrMCPResidual(10, {{0, 0.0}, {1, 0.0}, {2, 0.0}}),            // skipped
      CNagrMCPResidual(11, {{0, 0.0}, {0, 0.0}, {1, 0.0}, {2, 0.0}}),  // four small: skipped
      CNagrMCPResidual(12, {{0, 0.0}, {1, 1.0}}),                      // kept
      CNagrMCPResidual(13, {{0, std::nan("")}, {1, 0.0}, {2, 0.0}}),   // NaN is not small
  };
  // The list add also filters what the result already holds. Of six residuals, keys 1 and 4 go and
  // four stay; of the four incoming, 12 and 13 pass, which gives 6.
  EXPECT_EQ(result.add(incoming), 6u);
  std::vector<std::int32_t> keys;
  for (const auto& r : result.residuals) keys.push_back(r.key);
  // Survivors keep their order and the new ones follow; 6 before 5 shows that no sort by key takes
  // place.
  EXPECT_EQ(keys, (std::vector<std::int32_t>{2, 3, 6, 5, 12, 13}));

  // Its own list as input: nothing to drop, all but the four-small residual
  // appended once.
  EXPECT_EQ(result.add(result.residuals), 11u);
}

TEST(NagrResult, CountSortAndClear) {
  CNagrMCPTaskResult result;
  result.add(CNagrMCPResidual(5, {{0, 1.0}, {1, 1.0}}));
  result.add(CNagrMCPResidual(86399, {{0, 1.0}, {1, 1.0}, {2, 1.0}}));
  result.add(CNagrMCPResidual(-3, {}));
  EXPECT_EQ(result.get_CountResidual(), 2u);
  result.sort();
  EXPECT_EQ(result.residuals[0].key, -3);
  EXPECT_EQ(result.residuals[2].key, 86399);
  // Sorting needs a strict order, so a residual must not be less than itself.
  EXPECT_FALSE(result.residuals[0] < result.residuals[0]);

  result.flags = {true, true, true};
  result.thresholds[0] = 1.0;
  result.set_TypeTaskCalc(TypeTaskCalcNotDone);
  CNagrMCPTaskResult copy(result);
  // Clearing drops the residuals and resets the flags, but the thresholds and the calculation
  // state survive, so a reused result starts with the old ones.
  result.clear();
  EXPECT_EQ(result.size(), 0u);
  EXPECT_EQ(result.flags, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(result.thresholds[0], 1.0);
  EXPECT_EQ(result.calcState, TypeTaskCalcNotDone);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_TRUE(copy.flags[2]);

  CNagrMCPResidual residual(4, {{1, 1.0}});
  residual.clear();
  EXPECT_EQ(residual.key, 0);
  EXPECT_TRUE(residual.pairs.empty());
  EXPECT_EQ(residual.get_FormatString(), "");
}

TEST(NagrResult, BlockBytes) {
  CNagrMCPTaskResult result;
  result.add(CNagrMCPResidual(9, {{2, 0.5}, {0, -1.0}}));
  result.add(CNagrMCPResidual(10, {}));
  std::ostringstream out;
  EXPECT_TRUE(result.Write(&out));
  // Four bytes of residual count, then for each residual a key, a pair count and 12 bytes per
  // pair: 4 + 32 + 8 = 44. A residual without pairs still takes its 8 bytes.
  ASSERT_EQ(out.str().size(), 4u + (8 + 2 * 12) + 8);
  ByteReader block(out.str());
  EXPECT_EQ(block.int32(), 2);
  EXPECT_EQ(block.int32(), 9);
  EXPECT_EQ(block.int32(), 2);
  // Pairs are written in the order they were given, kind 2 before kind 0.
  EXPECT_EQ(block.int32(), 2);
  EXPECT_TRUE(sameBits(block.float64(), 0.5));
  EXPECT_EQ(block.int32(), 0);
  EXPECT_TRUE(sameBits(block.float64(), -1.0));
  EXPECT_EQ(block.int32(), 10);
  EXPECT_EQ(block.int32(), 0);
  EXPECT_FALSE(result.Write(nullptr));
  EXPECT_FALSE(result.residuals[0].Write(nullptr));
}

TEST(NagrResult, StreamExceptionsReachTheCaller) {
  CNagrMCPTaskResult result;
  result.add(CNagrMCPResidual(9, {{2, 0.5}}));
  // Room for the block count, the residual's key and pair count, and 6 of the pair's 12 bytes, so
  // the failure falls inside a pair.
  blocktest::ThrowingStream stream(4 + 8 + 6);
  EXPECT_THROW(result.Write(&stream.out), std::ios_base::failure);
}

}  // namespace
