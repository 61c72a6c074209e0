// The calculator list, the result record and the protocol writers of
// CStressValues, driven in-process with a real clock and real files.
#include "service/stress/stress_values.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/process_runner.h"
#include "service/stress/tests/stress_samples.h"

namespace {

using namespace stresstest;
using testsupport::readFile;
using testsupport::TempDir;

// Walks type-1 nodes, then type-2 nodes, then pipes, the order in which tasks are numbered. The
// pointers refer into `values`, so they hold only while it lives and its lists keep their storage.
std::vector<const CCalcStress*> inOrder(const CStressValues& values) {
  std::vector<const CCalcStress*> all;
  for (const auto& calc : values.getNodeCalcs1()) all.push_back(&calc);
  for (const auto& calc : values.getNodeCalcs2()) all.push_back(&calc);
  for (const auto& calc : values.getPipeCalcs()) all.push_back(&calc);
  return all;
}

class StressValuesTest : public ::testing::Test {
 protected:
  StressValuesTest() { values_.initTaskList(); }

  void compute(const Sample& sample, CTirelOutput* output) {
    computeSample(values_, clock_, sample, output);
  }

  // Declared first, so the time zone is pinned before the clock and the calculators are built and
  // restored only after both are gone.
  ZoneGuard zone_{"Europe/Moscow"};
  CReportManager clock_;
  CStressValues values_;
};

// Half of the 16 + 24 + 4 calculators are primaries (variant 0), which take the numbers 1 to 22 as
// 8 + 12 + 2. Their variant-1 twins sit between them in the lists and must not use up a number.
TEST_F(StressValuesTest, TaskNumbersFollowCalculatorOrder) {
  const char* const primaryNames[] = {
      "10JEC11SB901", "10JEC11SB902", "10JEC21SB901", "10JEC21SB902", "10JEC31SB901",
      "10JEC31SB902", "10JEC41SB901", "10JEC41SB902", "10JEC12SB901", "10JEC12SB902",
      "10JEC12SB903", "10JEC22SB901", "10JEC22SB902", "10JEC22SB903", "10JEC32SB901",
      "10JEC32SB902", "10JEC32SB903", "10JEC42SB901", "10JEC42SB902", "10JEC42SB903",
      "10JEF10SB901", "10JEF10SB902"};
  EXPECT_EQ(values_.getNodeCalcs1().size(), 16u);
  EXPECT_EQ(values_.getNodeCalcs2().size(), 24u);
  EXPECT_EQ(values_.getPipeCalcs().size(), 4u);

  int nextTask = 1;
  for (const CCalcStress* calc : inOrder(values_)) {
    const std::string name = calc->get_SigmaBName();
    if (calc->variant == 0) {
      // Stops the test before `primaryNames` would be read past its 22 entries.
      ASSERT_LE(nextTask, 22);
      EXPECT_EQ(calc->dayData.taskNo, nextTask) << name;
      EXPECT_EQ(name, primaryNames[nextTask - 1]);
      ++nextTask;
    } else {
      EXPECT_EQ(calc->dayData.taskNo, 0) << name;
      // Characters 9 and 10 are the first two digits after "SB": "90" in a primary such as
      // 10JEC11SB901, "91" in a twin.
      EXPECT_EQ(name.substr(9, 2), "91") << name;
    }
    EXPECT_EQ(calc->dayData.paramCount, 2) << name;
    EXPECT_EQ(calc->dayData.ustav, (std::vector<double>{1.0, 1.0})) << name;
  }
  // 23 means that all 22 primaries were met; a shorter list would pass the checks inside the loop.
  EXPECT_EQ(nextTask, 23);
}

TEST_F(StressValuesTest, ResultRecordSlots) {
  CTirelOutput output;
  // Garbage everywhere: every slot must be overwritten.
  std::memset(&output, 0x5a, sizeof output);
  // The time is the one field that must keep its garbage: filling the record leaves it to the
  // caller.
  const timespec untouched = output.time;
  compute(kOneDay[0], &output);

  EXPECT_EQ(output.time.tv_sec, untouched.tv_sec);
  for (double value : output.sigmaSurf1) EXPECT_TRUE(std::isnan(value));
  for (double value : output.sigmaSurf2) EXPECT_TRUE(std::isnan(value));
  for (double value : output.sigmaSurfPipe) EXPECT_TRUE(std::isnan(value));
  // Tasks 3 and 4 have no valid input on the first record of the day.
  for (int slot = 0; slot < kNodes1Count; ++slot) {
    // Record slots follow the primaries, so slots 2 and 3 are tasks 3 and 4. The single NaN in
    // valuesM[2] blanks both, as they share that reading.
    EXPECT_EQ(std::isnan(output.sigmaB1[slot]), slot == 2 || slot == 3) << slot;
    EXPECT_EQ(std::isnan(output.sigmaR1[slot]), slot == 2 || slot == 3) << slot;
  }
  for (int slot = 0; slot < kNodes2Count; ++slot) EXPECT_FALSE(std::isnan(output.sigmaR2[slot]));
  for (int slot = 0; slot < kPipeNodesCount; ++slot) {
    EXPECT_FALSE(std::isnan(output.sigmaRPipe[slot]));
  }
  // The secondary twin of task 1 is over the limit; the record shows none.
  const CCalcStress& secondary = values_.getNodeCalcs1()[2];
  // Makes sure that index 2 is a twin before its flag is used. The sample gives the twins 100
  // where the primaries get 50, so the flag below is set for the twin while the record stays at 0.
  ASSERT_EQ(secondary.variant, 1);
  EXPECT_TRUE(secondary.exceeded);
  for (std::int32_t flag : output.exceeded1) EXPECT_EQ(flag, 0);
  EXPECT_DOUBLE_EQ(output.sigmaR1[7], 281.47360248447193);  // pressure 100 and offset 1

  compute(kOneDay[1], nullptr);  // no record to fill: computed all the same
  // This flag was still 0 in the first record, with 50 in the slot. The second sample has 100
  // there, so a set flag proves that the calculation ran without a record.
  EXPECT_EQ(values_.getNodeCalcs1()[0].exceeded, true);
}

TEST_F(StressValuesTest, WritersRefuseUntilComputedAndWithoutOpenStream) {
  TempDir dir;
  std::ofstream file(dir / "protocol");
  // The stream is open here, so the refusal can only come from the missing calculation. After the
  // first sample it is the other way round: the data is there and only the stream is unusable.
  EXPECT_FALSE(values_.WriteProtocolDataS(&file));
  EXPECT_FALSE(values_.WriteProtocolDataSV(&file));

  compute(kOneDay[0], nullptr);
  std::ofstream closed;
  EXPECT_FALSE(values_.WriteProtocolDataS(nullptr));
  EXPECT_FALSE(values_.WriteProtocolDataS(&closed));
  EXPECT_FALSE(values_.WriteProtocolDataSV(&closed));
  EXPECT_TRUE(values_.WriteProtocolDataS(&file));

  // A day clear empties the protocol again.
  values_.clearValues();
  EXPECT_FALSE(values_.isComputed());
  EXPECT_FALSE(values_.WriteProtocolDataSV(&file));
  // Closing flushes the buffered text, so that the file can be read back in the next step.
  file.close();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(readFile(dir / "protocol").rfind("Отчет по задачам расчета размахов напряжений:\n", 0),
            0u);
}

}  // namespace
