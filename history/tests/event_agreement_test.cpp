// One story of every stretch: on a noisy recorded day the stretches of a
// loaded day (the event log the writer keeps) equal what the tests' own
// oracle finds in the stored records; over midnight the log keeps a stretch
// whole where the records of one day can only show their half.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/day_events.h"
#include "history/day_history.h"
#include "history/tests/stretch_oracle.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"

namespace {

using testsupport::TempDir;

// Stores a record every 10 s of [from, to): fill(t, sigmaR1) sets the
// SigmaR of the first family's nodes, or leaves the time out (false).
template <class Fill>
void writeRecords(const std::string& path, std::int64_t from, std::int64_t to, Fill fill) {
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  for (std::int64_t t = from; t < to; t += 10) {
    CTirelOutputS record;
    std::memset(&record, 0, sizeof record);
    record.time.tv_sec = t;
    if (!fill(t, record.sigmaR1)) continue;
    for (int slot = 0; slot < kNodes1Count; ++slot) {
      record.exceeded1[slot] = record.sigmaR1[slot] > kSigmaRLimit ? 1 : 0;
    }
    ASSERT_TRUE(writer.append(record, error)) << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;
}

// The day as loaded for every view of the history.
SLoadedDay loadStored(const std::string& path, const SLocalDay& day) {
  CResultsReader reader;
  std::string error;
  SLoadedDay loaded;
  EXPECT_TRUE(reader.open(path, error) && loadDay(reader, day, loaded, error)) << error;
  return loaded;
}

TEST(EventAgreement, EventLogEqualsTheChartStretchesOfANoisyDay) {
  testsupport::ScopedTimeZone zone("Asia/Kathmandu");  // +05:45
  const SLocalDay day = *parseLocalDay("2026-03-01");
  TempDir dir;
  const std::string path = dir / "noisy.sqlite";
  std::uint64_t state = 12345;
  auto noise = [&] {  // -1 .. 1
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53) * 2 - 1;
  };
  writeRecords(path, day.start, day.end, [&](std::int64_t t, double* sigmaR) {
    const std::int64_t s = t - day.start;
    // Two gaps: 5 minutes at 03:00 and an hour at 15:00.
    if ((s > 3 * 3600 && s < 3 * 3600 + 300) || (s > 15 * 3600 && s < 16 * 3600)) return false;
    for (int slot = 0; slot < kNodes1Count; ++slot) {
      double value = 552 + slot + 8 * noise();
      if (slot == 2 && noise() > 0.9) value = std::nan("");         // a failing sensor
      if (slot == 3) value = s >= 20 * 3600 ? 600 + noise() : 500;  // over to the end
      sigmaR[slot] = value;
    }
    return true;
  });

  CResultsReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(path, error)) << error;
  SLoadedDay loaded;
  ASSERT_TRUE(loadDay(reader, day, loaded, error)) << error;
  std::vector<SLimitEvent> events;
  ASSERT_TRUE(reader.forEachEvent(
      day.start, day.end, -1, [&](const SLimitEvent& event) { events.push_back(event); }, error));
  const SDayAnalysis found = stretchoracle::analyzeWithStretches(loaded.series);
  const SDayAnalysis& logged = loaded.analysis;

  std::size_t stretches = 0;
  for (int n = 0; n < kResultNodeCount; ++n) {
    SCOPED_TRACE(kResultNodes[n].sigmaRName);
    const auto& a = found.nodes[n].stretches;
    const auto& b = logged.nodes[n].stretches;
    ASSERT_EQ(a.size(), b.size());
    stretches += a.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].start, b[i].start) << i;
      EXPECT_EQ(a[i].end, b[i].end) << i;
      EXPECT_EQ(a[i].samples, b[i].samples) << i;
      EXPECT_EQ(a[i].peak, b[i].peak) << i;
      EXPECT_EQ(a[i].peakTime, b[i].peakTime) << i;
      EXPECT_EQ(a[i].endedBy, b[i].endedBy) << i;
    }
    EXPECT_EQ(found.nodes[n].timeOver(), logged.nodes[n].timeOver());
  }
  EXPECT_GT(stretches, 1000u);
  // Both gaps are in the log, as the charts find them.
  std::vector<std::pair<double, double>> gaps;
  for (const SLimitEvent& event : events) {
    if (event.kind == EEventKind::kGap) {
      gaps.emplace_back(daySeconds(day, event.start), daySeconds(day, event.end));
    }
  }
  ASSERT_EQ(logged.gaps.size(), gaps.size());
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    EXPECT_EQ(logged.gaps[i].from, gaps[i].first);
    EXPECT_EQ(logged.gaps[i].to, gaps[i].second);
  }
}

TEST(EventAgreement, ALoadedDayShowsAStretchOverMidnightWholeOnBothDays) {
  // A record every 10 s (+05:45), node 0 over the limit from 23:00 to
  // 01:00: 7,200 s that belong to the first day.
  testsupport::ScopedTimeZone zone("Asia/Kathmandu");
  const SLocalDay first = *parseLocalDay("2026-03-01");
  const SLocalDay second = *parseLocalDay("2026-03-02");
  TempDir dir;
  const std::string path = dir / "midnight.sqlite";
  writeRecords(path, first.end - 7200, second.start + 7200, [&](std::int64_t t, double* sigmaR) {
    sigmaR[0] = t >= first.end - 3600 && t < second.start + 3600 ? 600 : 500;
    return true;
  });
  const SLoadedDay evening = loadStored(path, first);
  const SLoadedDay morning = loadStored(path, second);
  const auto& late = evening.analysis.nodes[0];
  const auto& early = morning.analysis.nodes[0];
  ASSERT_EQ(late.stretches.size(), 1u);
  ASSERT_EQ(early.stretches.size(), 1u);
  EXPECT_EQ(late.stretches[0].start, first.length() - 3600);
  EXPECT_EQ(late.stretches[0].end, first.length() + 3600);
  EXPECT_TRUE(late.stretches[0].startsInDay);
  EXPECT_EQ(early.stretches[0].start, -3600);  // the same stretch, seen from the next day
  EXPECT_EQ(early.stretches[0].end, 3600);
  EXPECT_FALSE(early.stretches[0].startsInDay);
  EXPECT_EQ(late.timeOver(), 7200);
  EXPECT_EQ(early.timeOver(), 0);
  EXPECT_EQ(evening.analysis.samples, 720u);
  EXPECT_EQ(morning.analysis.samples, 720u);
  // The records of each day alone show only their half.
  EXPECT_EQ(stretchoracle::analyzeWithStretches(evening.series).nodes[0].timeOver(), 3600);
}

}  // namespace
