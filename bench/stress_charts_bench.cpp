// One chart day from a results database of 86,400 records (a sample a
// second, all 22 nodes noisy, a few stretches over the limit, NaNs), as
// stress_charts makes it: read the day, analyse it, write the page.
//   build with -DSTRESS_BUILD_BENCH=ON, run build-bench/bench/stress_charts_bench
//
// Counters: page_bytes of the day page, points the thinning kept per series.
// The goal is under 1 s and under 1.5 MB for the whole page.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/day_history.h"
#include "history/thinning.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"
#include "stress_charts/day_page.h"

namespace {

constexpr int kSecondsPerDay = 86400;

// A temporary database holding 2026-03-01 (UTC), made once.
class BenchDatabase {
 public:
  BenchDatabase() : path_(folder_ / "results.db") {
    day_ = *parseLocalDay("2026-03-01");
    CResultsWriter writer;
    std::string error;
    if (!writer.open(path_, error)) std::abort();
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 12);
    for (int s = 0; s < kSecondsPerDay; ++s) {
      CTirelOutputS record;
      std::memset(&record, 0, sizeof record);
      record.time.tv_sec = day_.start + s;
      int n = 0;
      auto value = [&]() {
        ++n;
        double v = 420 + 90 * std::sin(s / 5000.0 + n) + noise(random);
        if ((s + 997 * n) % 20000 < 900) v += 170;  // a quarter hour over the limit
        if ((s + n) % 30011 == 0) v = std::nan("");
        return v;
      };
      for (auto& v : record.sigmaR1) v = value();
      for (auto& v : record.sigmaR2) v = value();
      for (auto& v : record.sigmaRPipe) v = value();
      if (!writer.append(record, error)) std::abort();
    }
    if (!writer.finish(error)) std::abort();
  }
  const std::string& path() const { return path_; }
  const SLocalDay& day() const { return day_; }

 private:
  const testsupport::ScopedTimeZone zone_{"UTC"};
  const testsupport::TempDir folder_;
  std::string path_;
  SLocalDay day_;
};

const BenchDatabase& database() {
  static const BenchDatabase instance;
  return instance;
}

SLoadedDay readDay(CResultsReader& reader, const SLocalDay& day) {
  SLoadedDay loaded;
  std::string error;
  if (!loadDay(reader, day, loaded, error)) std::abort();
  return loaded;
}

void BM_ChartDayPage(benchmark::State& state) {
  const BenchDatabase& db = database();
  CResultsReader reader;
  std::string error;
  if (!reader.open(db.path(), error)) std::abort();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const SLoadedDay loaded = readDay(reader, db.day());
    const std::string page = renderDayPage(loaded.series, loaded.analysis);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ChartDayPage)->Unit(benchmark::kMillisecond);

// The parts: reading the day (its records and events), analysing it, writing
// the page.
void BM_ReadDay(benchmark::State& state) {
  CResultsReader reader;
  std::string error;
  if (!reader.open(database().path(), error)) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(readDay(reader, database().day()).series.size());
}
BENCHMARK(BM_ReadDay)->Unit(benchmark::kMillisecond);

void BM_AnalyseAndRender(benchmark::State& state) {
  CResultsReader reader;
  std::string error;
  if (!reader.open(database().path(), error)) std::abort();
  const SLoadedDay loaded = readDay(reader, database().day());
  const SDaySeries& series = loaded.series;
  std::size_t points = 0;
  for (auto _ : state) {
    SDayAnalysis analysis = analyzeDay(series);
    for (int n = 0; n < kResultNodeCount; ++n) {
      analysis.nodes[n].stretches = loaded.analysis.nodes[n].stretches;  // the event log's
    }
    benchmark::DoNotOptimize(renderDayPage(series, analysis).size());
  }
  for (const auto& line : thinToColumns(series.times, series.sigmaR[0],
                                        static_cast<double>(series.day.length()), kPlotWidth)) {
    points += line.size();
  }
  state.counters["points_per_series"] = static_cast<double>(points);
  state.counters["stretches_over"] = static_cast<double>(loaded.analysis.nodes[0].stretches.size());
}
BENCHMARK(BM_AnalyseAndRender)->Unit(benchmark::kMillisecond);

}  // namespace
