#include "service/tasks/sample_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "service/tasks/TirelTaskDayData.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> asVector(const CSampleValues& values) {
  return std::vector<double>(values.begin(), values.end());
}

// Lengths on both sides of the inline limit, in an order that moves the
// values in and out of the heap block and changes its length.
TEST(SampleValues, KeepsEveryLengthAcrossReassignment) {
  const std::vector<std::vector<double>> lengths = {
      {},         {1.5}, {1.0, 2.0}, {1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.0}, {1, 2, 3, 4, 5},
      {8.0, 9.0}, {}};
  CSampleValues values;
  for (const std::vector<double>& expected : lengths) {
    values = expected;
    EXPECT_EQ(values.size(), expected.size());
    EXPECT_EQ(values.empty(), expected.empty());
    EXPECT_EQ(asVector(values), expected);
    EXPECT_GE(values.capacity(), expected.size());
  }
}

TEST(SampleValues, CopiesAreDeepAndMovesEmptyTheSource) {
  for (const std::vector<double>& source :
       {std::vector<double>{1.0, 2.0}, std::vector<double>{1.0, 2.0, 3.0, 4.0}}) {
    CSampleValues original = source;
    CSampleValues copy = original;
    copy[0] = -1.0;
    EXPECT_EQ(original, source);
    EXPECT_EQ(copy[0], -1.0);

    CSampleValues assigned;
    assigned = original;
    original[1] = -2.0;
    EXPECT_EQ(assigned, source);

    CSampleValues moved = std::move(assigned);
    EXPECT_EQ(moved, source);
    EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move): the state is defined

    const CSampleValues& self = moved;
    moved = self;
    EXPECT_EQ(moved, source);
    moved.assign(moved.view());  // its own values, heap block included
    EXPECT_EQ(moved, source);
  }
}

TEST(SampleValues, ComparesElementwiseLikeAVector) {
  EXPECT_EQ(CSampleValues({1.0, 2.0}), (std::vector<double>{1.0, 2.0}));
  EXPECT_FALSE(CSampleValues({1.0, 2.0}) == (std::vector<double>{1.0}));
  EXPECT_FALSE(CSampleValues({1.0, 2.0, 3.0}) == CSampleValues({1.0, 2.0, 4.0}));
  EXPECT_FALSE(CSampleValues({kNaN, 1.0}) == CSampleValues({kNaN, 1.0}));
  EXPECT_TRUE(CSampleValues{} == std::vector<double>{});
}

CTirelTaskDayData storeOf(int paramCount) {
  CTirelTaskDayData store(TirelTaskStressDay);
  store.paramCount = paramCount;
  store.set_Ustav();
  return store;
}

// Stores of other widths than the calculators' two values follow the same
// rules: the third value alone can move a sample into the chart.
TEST(SampleValuesInDayStore, WiderSamplesAreStoredAndComparedWhole) {
  CTirelTaskDayData store = storeOf(3);
  EXPECT_TRUE(store.add(10, {1.0, 2.0, 3.0}, false));
  EXPECT_TRUE(store.add(11, {1.0, 2.0, 3.0}, true));  // ends the forced stretch
  EXPECT_FALSE(store.add(12, {1.5, 2.5, 3.5}, true));
  EXPECT_EQ(store.lastSample.values, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_TRUE(store.add(13, {1.0, 2.0, 4.1}, true));
  EXPECT_FALSE(store.add(14, {1.0, 2.0}, true));  // wrong length
  ASSERT_EQ(store.records.size(), 3u);
  EXPECT_EQ(store.records[2].time, 13);
  EXPECT_EQ(store.records[2].values, (std::vector<double>{1.0, 2.0, 4.1}));

  CTirelTaskDayData copy = store;
  copy.records[0].values[2] = -7.0;
  copy.lastSample.values[0] = -7.0;
  EXPECT_EQ(store.records[0].values, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(store.lastSample.values, (std::vector<double>{1.0, 2.0, 4.1}));
}

// Offering the store's own latest sample again must not read values that
// the store overwrites while keeping them.
TEST(SampleValuesInDayStore, OfferingItsOwnLastSampleKeepsItsValues) {
  for (int width : {2, 4}) {
    CTirelTaskDayData store = storeOf(width);
    std::vector<double> first(static_cast<std::size_t>(width), 5.0);
    first.back() = 6.0;
    store.add(100, first, false);
    EXPECT_TRUE(store.add(store.lastSample, false));
    ASSERT_EQ(store.records.size(), 2u);
    EXPECT_EQ(store.records[1].values, first);
    EXPECT_EQ(store.lastSample.values, first);
  }
}

}  // namespace
