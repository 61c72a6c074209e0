/*
 * Checks how a day store thins timed samples into chart records and writes them as a binary block.
 * A sample goes through add, which compares it with the newest record and updates the records,
 * lastSample and lastForced. That state decides what happens to the next offer, so the order of
 * calls within a test matters. Forced offers (check false) are stored outright; checked ones need
 * a deviation, 600 seconds since the newest record, or a forced offer just before them. A plain
 * second implementation of these rules is run beside the store on random days.
 */
#include "service/tasks/TirelTaskDayData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "service/tasks/tests/block_test_support.h"

namespace {

using blocktest::ByteReader;
using blocktest::sameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A store set up the way the stress module sets up its calculators' stores.
CTirelTaskDayData makeStore(int taskNo = 4) {
  CTirelTaskDayData store(TirelTaskStressDay);
  // paramCount must be set before set_Ustav, which makes one set-point of 1.0 per parameter. In
  // the other order the list stays empty and add refuses the samples.
  store.taskNo = taskNo;
  store.paramCount = 2;
  store.set_Ustav();
  return store;
}

std::vector<std::int32_t> storedTimes(const CTirelTaskDayData& store) {
  std::vector<std::int32_t> times;
  for (const CTirelDataRecord& r : store.records) times.push_back(r.time);
  return times;
}

TEST(CheckUstav4Chart, DeadBandEdges) {
  const double band = 1.0;
  EXPECT_FALSE(CheckUstav4Chart(0.0, 1.0 + 0.00001, band));
  // The comparison is strict: a difference of exactly 1.00001 is still inside the band, and the
  // next representable double above it is the first one outside.
  EXPECT_TRUE(CheckUstav4Chart(0.0, std::nextafter(1.0 + 0.00001, 2.0), band));
  EXPECT_TRUE(CheckUstav4Chart(3.0, 0.0, -1.0));  // the band's sign does not matter
  // A NaN in either value or in the band makes the comparison false, so it counts as no deviation.
  EXPECT_FALSE(CheckUstav4Chart(kNaN, 100.0, band));
  EXPECT_FALSE(CheckUstav4Chart(100.0, kNaN, band));
  EXPECT_FALSE(CheckUstav4Chart(0.0, 100.0, kNaN));
}

TEST(DayStoreAdd, RefusesMalformedSamples) {
  CTirelTaskDayData noCount(TirelTaskStressDay);
  // With paramCount still 0 this leaves the set-point list empty, so even an empty sample, whose
  // length matches, has to be refused.
  noCount.set_Ustav();
  EXPECT_FALSE(noCount.add(5, {}, false));

  CTirelTaskDayData noUstav(TirelTaskStressDay);
  noUstav.paramCount = 2;
  EXPECT_FALSE(noUstav.add(5, {1.0, 2.0}, false));

  CTirelTaskDayData store = makeStore();
  EXPECT_FALSE(store.add(5, {1.0}, false));
  EXPECT_FALSE(store.add(5, {1.0, 2.0, 3.0}, true));
  // Set-points of a stale length never index past the sample.
  store.paramCount = 3;
  EXPECT_FALSE(store.add(5, {1.0, 2.0, 3.0}, false));

  // A refused sample must leave no trace: lastSample keeps its initial time 0 and lastForced its
  // initial true, so the next valid sample is still treated as the first.
  for (const CTirelTaskDayData* s : {&noCount, &noUstav, &store}) {
    EXPECT_TRUE(s->records.empty());
    EXPECT_EQ(s->lastSample.time, 0);
    EXPECT_TRUE(s->lastSample.values.empty());
    EXPECT_TRUE(s->lastForced);
  }
}

TEST(DayStoreAdd, FirstSampleAndTheEndOfAForcedStretchAreStored) {
  // The first sample goes into an empty store, where there is nothing to compare with, so it
  // counts as forced whatever the check flag says.
  for (bool check : {true, false}) {
    CTirelTaskDayData store = makeStore();
    EXPECT_TRUE(store.add(100, {1.0, 1.0}, check));
    EXPECT_TRUE(store.lastForced);
    EXPECT_TRUE(store.add(101, {1.0, 1.0}, true));  // no deviation, still stored
    EXPECT_FALSE(store.lastForced);
    EXPECT_FALSE(store.add(102, {1.0, 1.0}, true));
    EXPECT_EQ(storedTimes(store), (std::vector<std::int32_t>{100, 101}));
    // Sample 102 was not stored but is still remembered, because a later forced offer may have to
    // put it into the chart first.
    EXPECT_EQ(store.lastSample.time, 102);
  }
}

TEST(DayStoreAdd, SetPointRuleComparesWithTheNewestRecord) {
  CTirelTaskDayData store = makeStore();
  store.add(0, {10.0, 20.0}, false);
  // This checked offer uses up the exception after a forced sample. Without it, the offer at
  // second 2 would be stored regardless of its values.
  store.add(1, {10.0, 20.0}, true);
  // Exactly set-point plus slack is no deviation.
  EXPECT_FALSE(store.add(2, {10.0 + 1.00001, 20.0}, true));
  // Drifting samples stay compared with the stored 10.0, not the last offer.
  EXPECT_FALSE(store.add(3, {10.9, 20.0}, true));
  EXPECT_TRUE(store.add(4, {10.0, 18.9}, true));  // second parameter moves
  // NaN never exceeds the band, and only one second has passed since the record at 4, so neither
  // rule stores this sample.
  EXPECT_FALSE(store.add(5, {kNaN, kNaN}, true));
  EXPECT_TRUE(store.add(6, {10.0, 20.0}, true));  // back by 1.1 from 18.9
  EXPECT_EQ(storedTimes(store), (std::vector<std::int32_t>{0, 1, 4, 6}));
  EXPECT_TRUE(sameBits(store.records[2].values[1], 18.9));
}

TEST(DayStoreAdd, TenMinuteRule) {
  CTirelTaskDayData store = makeStore();
  store.add(1000, {1.0, 1.0}, false);
  // Ends the forced stretch and becomes the newest record, so the 600 seconds count from 1001 and
  // not from 1000.
  store.add(1001, {1.0, 1.0}, true);
  EXPECT_FALSE(store.add(1600, {1.0, 1.0}, true));  // 599 s after the newest
  EXPECT_TRUE(store.add(1601, {1.0, 1.0}, true));   // 600 s
  EXPECT_FALSE(store.add(1602, {1.0, 1.0}, true));
  EXPECT_EQ(storedTimes(store), (std::vector<std::int32_t>{1000, 1001, 1601}));
  // Across midnight the difference is negative: no refresh point.
  EXPECT_FALSE(store.add(5, {1.0, 1.0}, true));
}

// A forced offer first stores the remembered sample if the previous offer was a checked one, the
// new time is not 0 and it is later than the remembered time. Time 0 therefore drops the skipped
// 20, and a forced 20 after a checked 20 appears once.
TEST(DayStoreAdd, ForcedSampleAfterUnforcedOnes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, bool>> offers;  // (time, checkUstav)
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      // 20 was skipped: it is stored first, then the forced 30.
      {"after a skipped offer",
       {{10, false}, {11, true}, {20, true}, {30, false}},
       {10, 11, 20, 30}},
      // 11 was stored already and stands twice.
      {"after a stored offer", {{10, false}, {11, true}, {30, false}}, {10, 11, 11, 30}},
      {"after another forced one", {{10, false}, {30, false}}, {10, 30}},
      {"at second 0", {{10, false}, {11, true}, {20, true}, {0, false}}, {10, 11, 0}},
      {"not later than the offer",
       {{10, false}, {11, true}, {20, true}, {20, false}},
       {10, 11, 20}},
  };
  for (const Case& c : cases) {
    CTirelTaskDayData store = makeStore();
    for (auto [time, check] : c.offers) store.add(time, {1.0, 1.0}, check);
    EXPECT_EQ(storedTimes(store), c.expected) << c.name;
    EXPECT_TRUE(store.lastForced) << c.name;
  }
}

TEST(DayStoreAdd, RecordOverloadMatchesValues) {
  CTirelTaskDayData store = makeStore();
  EXPECT_TRUE(store.add(CTirelDataRecord(7, {2.5, -1.0}), true));
  ASSERT_EQ(store.records.size(), 1u);
  EXPECT_EQ(store.records[0].time, 7);
  EXPECT_EQ(store.records[0].values, (std::vector<double>{2.5, -1.0}));
}

TEST(DayStoreAdd, NewDayStartsWithAForcedStoreCarryingTheLastOffer) {
  CTirelTaskDayData store = makeStore();
  store.add(80000, {1.0, 1.0}, false);
  store.add(80001, {1.0, 1.0}, true);
  store.add(86000, {1.0, 1.0}, true);  // skipped, becomes lastSample
  // clearData empties the records but keeps lastSample. The next offer therefore meets an empty
  // store and takes the forced path although its check flag is true, which is where the remembered
  // time could come into play.
  store.clearData();
  // The previous day's 86000 is later than 100, so it is not carried over.
  EXPECT_TRUE(store.add(100, {1.0, 1.0}, true));
  EXPECT_EQ(storedTimes(store), (std::vector<std::int32_t>{100}));
}

// The rules of add, written out step by step from their description, so the
// store can be compared with them over long random runs.
struct ReferenceStore {
  std::vector<CTirelDataRecord> records;
  CTirelDataRecord last;
  // Starts as true so that the first sample does not store the empty initial record ahead of
  // itself.
  bool lastForced = true;

  void offer(std::int32_t t, const std::vector<double>& v, bool check, double band) {
    if (check && !records.empty()) {
      const CTirelDataRecord& newest = records.back();
      // The subtraction is widened to 64 bits so that distant times cannot overflow. A time
      // earlier than the newest record gives a negative difference and does not trigger this rule.
      bool store = (static_cast<long long>(t) - newest.time) >= 600;
      for (std::size_t i = 0; !store && i < v.size(); ++i) {
        store = std::fabs(newest.values[i] - v[i]) > std::fabs(band) + 0.00001;
      }
      // Updated whether or not the sample is stored, while the comparison above keeps using the
      // newest record. Slow drift thus adds up until it leaves the band.
      last = CTirelDataRecord(t, v);
      if (store || lastForced) {
        records.push_back(last);
        lastForced = false;
      }
      return;
    }
    // Must run before last is overwritten. It does not look at whether last was stored already, so
    // offers 10 forced, 11 checked, 30 forced give 10, 11, 11, 30.
    if (!lastForced && t != 0 && t > last.time) records.push_back(last);
    last = CTirelDataRecord(t, v);
    records.push_back(last);
    lastForced = true;
  }
};

TEST(DayStoreAdd, MatchesTheReferenceOnRandomDays) {
  // A fixed seed repeats the same days on every run with the same library. Steps below the band of
  // 1.0 and gaps of at most 400 seconds mean that a checked sample is often skipped, and a gap of
  // 0 repeats a time.
  std::mt19937 rng(20240307);
  std::uniform_real_distribution<double> step(-0.8, 0.8);
  std::uniform_int_distribution<int> gap(0, 400);
  std::uniform_int_distribution<int> dice(0, 19);
  for (int day = 0; day < 50; ++day) {
    CTirelTaskDayData store = makeStore();
    ReferenceStore reference;
    std::int32_t t = 0;
    double a = 100.0, b = -50.0;
    while (t < 86400) {
      a += step(rng);
      b += step(rng) * 0.1;
      const int roll = dice(rng);
      std::vector<double> values{roll == 0 ? kNaN : a, b};
      // Rolls 0 to 2 out of 20 are forced. NaN comes with roll 0, so it is always stored and then
      // becomes the record that later samples are compared with.
      const bool check = roll > 2;
      store.add(t, values, check);
      // The band of 1.0 has to equal the set-points that makeStore gets from set_Ustav.
      reference.offer(t, values, check, 1.0);
      t += gap(rng);
    }
    ASSERT_EQ(store.records.size(), reference.records.size()) << "day " << day;
    for (std::size_t i = 0; i < store.records.size(); ++i) {
      ASSERT_EQ(store.records[i].time, reference.records[i].time) << "day " << day;
      for (int k = 0; k < 2; ++k) {
        // Compared bit by bit because stored NaN values would not be equal to each other.
        ASSERT_TRUE(sameBits(store.records[i].values[k], reference.records[i].values[k]));
      }
    }
    EXPECT_EQ(store.lastForced, reference.lastForced);
  }
}

TEST(DayStoreUstav, SetPointLists) {
  CTirelTaskDayData store(TirelTaskStressDay);
  store.set_Ustav();
  EXPECT_TRUE(store.ustav.empty());
  store.paramCount = 3;
  store.set_Ustav();
  EXPECT_EQ(store.ustav, (std::vector<double>{1.0, 1.0, 1.0}));
  // Two values for three parameters are refused, and the list in force stays as it was.
  EXPECT_FALSE(store.set_Ustav({0.5, 0.5}));
  EXPECT_EQ(store.ustav, (std::vector<double>{1.0, 1.0, 1.0}));
  EXPECT_TRUE(store.set_Ustav({0.5, 2.0, 3.0}));
  EXPECT_EQ(store.ustav, (std::vector<double>{0.5, 2.0, 3.0}));
}

TEST(DayStoreTask, ClearEqualityAndClearData) {
  CTirelTaskDayData store = makeStore(9);
  store.name = "n";
  store.paramNames = {"a", "b"};
  store.add(1, {1.0, 2.0}, false);
  store.result->set_TypeTaskCalc(TypeTaskCalcNotDone);
  static_cast<CStressTaskResult&>(*store.result).add(1, 1.0, 1.0, 0.0);

  CTirelTaskDayData same(TirelTaskStressDay);
  same.taskNo = 9;
  // Equal although names, records and results differ: with the same task type, the task number
  // decides.
  EXPECT_TRUE(store == same);
  same.taskNo = 8;
  EXPECT_FALSE(store == same);

  store.clearData();
  EXPECT_TRUE(store.records.empty());
  EXPECT_EQ(store.result->size(), 0u);
  EXPECT_EQ(store.result->calcState, TypeTaskCalcNotDone);
  EXPECT_EQ(store.ustav.size(), 2u);
  EXPECT_EQ(store.lastSample.time, 1);

  store.add(2, {1.0, 2.0}, false);
  // clear resets the task's description but keeps records and set-points, whereas clearData above
  // drops records and result points and keeps the calculation state, set-points and lastSample.
  store.clear();
  EXPECT_EQ(store.taskType, TirelTaskNone);
  EXPECT_EQ(store.taskNo, 0);
  EXPECT_EQ(store.paramCount, 0);
  EXPECT_TRUE(store.name.empty());
  EXPECT_TRUE(store.paramNames.empty());
  EXPECT_EQ(store.records.size(), 1u);
  EXPECT_EQ(store.ustav.size(), 2u);

  std::tm day{};
  EXPECT_FALSE(store.updateTime(day));
}

TEST(DayStoreCopy, EveryCopyOwnsItsResult) {
  std::vector<CTirelTaskDayData> stores;
  for (int i = 1; i <= 20; ++i) {  // growth copies the earlier stores
    stores.push_back(makeStore(i));
    stores.back().add(i, {1.0 * i, 0.0}, false);
  }
  // Changing one store's result must not show in the others, which would happen if growth of the
  // vector had copied the pointer instead of the result.
  stores[0].result->set_TypeTaskCalc(TypeTaskCalcDone);
  for (std::size_t i = 1; i < stores.size(); ++i) {
    EXPECT_NE(stores[i].result.get(), stores[0].result.get());
    EXPECT_EQ(stores[i].result->calcState, TypeTaskCalcNoData);
  }

  CTirelTaskDayData copy(stores[0]);
  EXPECT_EQ(copy.result->calcState, TypeTaskCalcDone);
  EXPECT_EQ(copy.result->taskType, TirelTaskStress);
  EXPECT_EQ(storedTimes(copy), storedTimes(stores[0]));
  stores[0].result->set_TypeTaskCalc(TypeTaskCalcNotDone);
  EXPECT_EQ(copy.result->calcState, TypeTaskCalcDone);

  CTirelTaskDayData assigned = makeStore(99);
  assigned = stores[1];
  EXPECT_NE(assigned.result.get(), stores[1].result.get());
  EXPECT_EQ(assigned.taskNo, 2);
  assigned = assigned;  // self-assignment keeps the store usable
  EXPECT_EQ(assigned.result->taskType, TirelTaskStress);
  stores.clear();  // sanitizer builds catch a shared or leaked result here
  EXPECT_EQ(copy.records.size(), 1u);
}

TEST(DayStoreWrite, PlotBlockBytes) {
  CTirelTaskDayData store = makeStore(17);
  store.add(3600, {1.25, kNaN}, false);
  store.add(3601, {-2.0, 1e-310}, true);
  auto& result = static_cast<CStressTaskResult&>(*store.result);
  // The fourth argument does not reach the block: a point takes 20 bytes, one 32-bit integer and
  // two doubles.
  result.add(42, 0.5, 0.25, 0.0);

  std::ostringstream out;
  EXPECT_TRUE(store.Write(&out));
  // Three header integers (12), the point count (4), one point (20), the record count (4) and two
  // records of a time and two doubles (20 each) make 80 bytes.
  ASSERT_EQ(out.str().size(), 12u + 4 + 20 + 4 + 2 * (4 + 16));
  ByteReader block(out.str());
  EXPECT_EQ(block.int32(), 6);
  EXPECT_EQ(block.int32(), 17);
  EXPECT_EQ(block.int32(), 2);
  EXPECT_EQ(block.int32(), 1);
  EXPECT_EQ(block.int32(), 42);
  EXPECT_TRUE(sameBits(block.float64(), 0.5));
  EXPECT_TRUE(sameBits(block.float64(), 0.25));
  EXPECT_EQ(block.int32(), 2);
  EXPECT_EQ(block.int32(), 3600);
  EXPECT_TRUE(sameBits(block.float64(), 1.25));
  EXPECT_TRUE(std::isnan(block.float64()));
  EXPECT_EQ(block.int32(), 3601);
  EXPECT_TRUE(sameBits(block.float64(), -2.0));
  EXPECT_TRUE(sameBits(block.float64(), 1e-310));
  EXPECT_EQ(block.remaining(), 0u);
}

TEST(DayStoreWrite, EmptyStoreAndNullStreams) {
  CTirelTaskDayData store = makeStore(1);
  std::ostringstream out;
  EXPECT_TRUE(store.Write(&out));
  const char expected[] = {6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The length is passed explicitly because the expected bytes contain zeros, which would end a C
  // string early.
  EXPECT_EQ(out.str(), std::string(expected, sizeof expected));

  store.add(1, {1.0, 1.0}, false);
  EXPECT_FALSE(store.Write(nullptr));
  EXPECT_FALSE(store.WriteResult4Day(nullptr));
  EXPECT_FALSE(store.WriteData4Day(nullptr));
  EXPECT_FALSE(store.records[0].Write(nullptr));
}

TEST(DayStoreWrite, StreamExceptions) {
  CTirelDataRecord record(5, {1.0, 2.0, 3.0});
  {
    // A value fails: reported per value, the record still counts as written.
    blocktest::ThrowingStream stream(4 + 8 + 3);
    blocktest::StderrCapture err;
    EXPECT_TRUE(record.Write(&stream.out));
    // The 15 bytes cover the time, the first value and three bytes of the second, so the second
    // and third values each report a failure.
    EXPECT_EQ(err.text(), "Exception writing to file\nException writing to file\n");
  }
  {
    // The time fails: the record passes it on.
    blocktest::ThrowingStream stream(2);
    EXPECT_THROW(record.Write(&stream.out), std::ios_base::failure);
  }
  {
    // The store turns it into a failed write for its caller.
    CTirelTaskDayData store = makeStore(3);
    store.add(1, {1.0, 1.0}, false);
    // Room for the header, both counts and one byte of the first record's time, so the exception
    // comes from the time, which the record does not catch itself.
    blocktest::ThrowingStream stream(12 + 4 + 4 + 1);
    blocktest::StderrCapture err;
    EXPECT_FALSE(store.Write(&stream.out));
    EXPECT_EQ(err.text(), "Exception writing to file\n");
  }
  {
    // Without exceptions enabled the write reports success; the stream's
    // state tells the owner.
    CTirelTaskDayData store = makeStore(3);
    store.add(1, {1.0, 1.0}, false);
    blocktest::BudgetBuf buf(10);
    std::ostream out(&buf);
    EXPECT_TRUE(store.Write(&out));
    EXPECT_TRUE(out.bad());
  }
}

}  // namespace
