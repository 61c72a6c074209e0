// Lean and full retention side by side: the same recorded plant days through
// two stress modules must give the same result records and report files,
// while the lean one keeps at most one point and one chart record per
// calculator. The recordings come from the plant model of the recording
// generator, smooth and with a real plant's sensor noise, over a day change,
// in a zone without and one with an offset from UTC.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/queue_records.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "service/reports/report_manager.h"
#include "service/stress/stress_module.h"
#include "tools/make_recording/plant_model.h"

namespace {

using testsupport::FileTree;
using testsupport::readTree;
using testsupport::ScopedTimeZone;
using testsupport::TempDir;

// Wide enough to keep the test quick, narrow enough for the day stores'
// ten-minute refresh and the points' half-hour refresh to matter.
constexpr long kStepSeconds = 30;
// The noisy plant of the end-to-end benchmark: most samples become points.
constexpr double kNoisy = 30.0;
constexpr int kDays = 2;

// The samples of a recording starting at local midnight of 2024-03-07, as
// the replay would hand them over: a missing M reading arrives as NaN.
std::vector<CTirelInput> plantDays(double noiseLevel) {
  std::tm midnight = testsupport::calendarTime(2024, 3, 7, 0, 0, 0);
  midnight.tm_isdst = -1;
  const time_t start = std::mktime(&midnight);
  CPlantModel model(1, kStepSeconds, noiseLevel);
  std::vector<CTirelInput> samples;
  CRecordedSample reading;
  for (long second = 0; second < kDays * 86400L; second += kStepSeconds) {
    model.sample(second, reading);
    CTirelInput input{};
    input.time = timespec{start + second, 0};
    std::memcpy(input.valuesM, reading.valuesM, sizeof input.valuesM);
    std::memcpy(input.valuesT, reading.valuesT, sizeof input.valuesT);
    if (reading.omittedM >= 0) input.valuesM[reading.omittedM] = kNoStressValue;
    samples.push_back(input);
  }
  return samples;
}

// NaN is a value like any other here: the chart stores what it was given.
bool sameBits(const CSampleValues& a, const CSampleValues& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Calls fn(full, lean) for every pair of calculators in calculator order.
template <typename Fn>
void forEachPair(const CStressValues& full, const CStressValues& lean, Fn&& fn) {
  for (std::size_t i = 0; i < full.getNodeCalcs1().size(); ++i) {
    fn(full.getNodeCalcs1()[i], lean.getNodeCalcs1()[i]);
  }
  for (std::size_t i = 0; i < full.getNodeCalcs2().size(); ++i) {
    fn(full.getNodeCalcs2()[i], lean.getNodeCalcs2()[i]);
  }
  for (std::size_t i = 0; i < full.getPipeCalcs().size(); ++i) {
    fn(full.getPipeCalcs()[i], lean.getPipeCalcs()[i]);
  }
}

// The point rule and the day store decide from the newest point and the
// newest chart record: lean must hold the same ones as full, and no more.
void expectSameDecisions(const CStressValues& full, const CStressValues& lean, std::size_t sample) {
  forEachPair(full, lean, [&](const CCalcStress& f, const CCalcStress& l) {
    ASSERT_EQ(l.dayPoints.empty(), f.dayPoints.empty()) << "sample " << sample;
    ASSERT_LE(l.dayPoints.size(), 1u);
    ASSERT_TRUE(l.runPoints.empty());
    if (!f.dayPoints.empty()) {
      ASSERT_EQ(l.dayPoints.back().second, f.dayPoints.back().second) << "sample " << sample;
    }
    const CTirelTaskDayData& fs = f.dayData;
    const CTirelTaskDayData& ls = l.dayData;
    ASSERT_EQ(ls.records.empty(), fs.records.empty()) << "sample " << sample;
    ASSERT_LE(ls.records.size(), 1u);
    if (!fs.records.empty()) {
      ASSERT_EQ(ls.records.back().time, fs.records.back().time) << "sample " << sample;
      ASSERT_TRUE(sameBits(ls.records.back().values, fs.records.back().values))
          << "sample " << sample;
    }
    ASSERT_EQ(ls.lastForced, fs.lastForced) << "sample " << sample;
    ASSERT_EQ(ls.lastSample.time, fs.lastSample.time) << "sample " << sample;
  });
}

struct RetentionCase {
  const char* zone;
  double noiseLevel;
  bool modeS;
};

class RetentionTest : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(RetentionTest, LeanAndFullModulesWriteTheSameRecordsAndReports) {
  const RetentionCase& param = GetParam();
  ScopedTimeZone zone(param.zone);
  const std::vector<CTirelInput> samples = plantDays(param.noiseLevel);

  TempDir fullFolder, leanFolder;
  std::size_t fullRunPoints = 0, fullChartRecords = 0;
  {
    CReportManager fullClock, leanClock;
    CStressModule full(param.modeS, {fullFolder.path()}, &fullClock, PointRetention::Full);
    CStressModule lean(param.modeS, {leanFolder.path()}, &leanClock, PointRetention::Lean);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      CTirelOutput fromFull{}, fromLean{};
      fullClock.updateCurrentTime(samples[i].time);
      ASSERT_EQ(full.run(samples[i], &fromFull), 0);
      leanClock.updateCurrentTime(samples[i].time);
      ASSERT_EQ(lean.run(samples[i], &fromLean), 0);
      // Bytes, not values: a NaN slot must stay the same NaN.
      ASSERT_EQ(std::memcmp(&fromFull, &fromLean, sizeof fromFull), 0) << "sample " << i;
      expectSameDecisions(full.getStressValues(), lean.getStressValues(), i);
      if (HasFatalFailure()) return;
    }
    forEachPair(full.getStressValues(), lean.getStressValues(),
                [&](const CCalcStress& f, const CCalcStress&) {
                  fullRunPoints += f.runPoints.size();
                  fullChartRecords += f.dayData.records.size();
                });
  }
  // Two days: the first day's report is written at the day change, the
  // second's when the module goes.
  const FileTree reports = readTree(fullFolder.path());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(readTree(leanFolder.path()), reports);
  // The full module did keep what lean leaves out.
  EXPECT_GT(fullRunPoints, 44u);
  EXPECT_GT(fullChartRecords, 44u);
}

INSTANTIATE_TEST_SUITE_P(PlantDays, RetentionTest,
                         ::testing::Values(RetentionCase{"UTC", 0.0, true},
                                           RetentionCase{"UTC", kNoisy, true},
                                           RetentionCase{"Europe/Moscow", 0.0, true},
                                           RetentionCase{"Europe/Moscow", 1.0, true},
                                           RetentionCase{"Europe/Moscow", kNoisy, true},
                                           RetentionCase{"Europe/Moscow", kNoisy, false}),
                         [](const ::testing::TestParamInfo<RetentionCase>& info) {
                           std::string name = info.param.zone;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           name += info.param.noiseLevel == 0.0      ? "_smooth"
                                   : info.param.noiseLevel == kNoisy ? "_noisy"
                                                                     : "_plant_noise";
                           name += info.param.modeS ? "_S" : "_SV";
                           return name;
                         });

// A store switched to lean mid-day keeps the newest point and chart record
// and from then on decides as the full one does.
TEST(RetentionSwitchTest, SwitchingToLeanKeepsTheNewestEntries) {
  ScopedTimeZone zone("UTC");
  const std::vector<CTirelInput> samples = plantDays(kNoisy);
  CReportManager clock;
  CStressValues full;
  full.initTaskList();
  auto step = [&](CStressValues& values, std::size_t i) {
    CStressData scratch;
    values.fillStressValues(samples[i]);
    values.computeStress(clock, scratch);
  };
  for (std::size_t i = 0; i < 200; ++i) {
    clock.updateCurrentTime(samples[i].time);
    step(full, i);
  }
  ASSERT_GT(full.getNodeCalcs1()[0].dayPoints.size(), 1u);
  ASSERT_GT(full.getNodeCalcs1()[0].dayData.records.size(), 1u);
  CStressValues lean = full;
  lean.setRetention(PointRetention::Lean);
  expectSameDecisions(full, lean, 199);
  for (std::size_t i = 200; i < 400 && !HasFatalFailure(); ++i) {
    clock.updateCurrentTime(samples[i].time);
    step(full, i);
    step(lean, i);
    expectSameDecisions(full, lean, i);
  }
}

}  // namespace
