// Cost of offering samples to a task day store, of copying a store (what a
// growing calculator list does) and of writing a day's plot block.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/day_store_bench
//
// One iteration of the add benchmarks is one day of 86,400 samples at 1 s
// into a store set up as the stress module sets it up (two values, set-points
// 1.0). Counters: ns_per_add, and records_per_day that the day left.
#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "service/tasks/TirelTaskDayData.h"

namespace {

constexpr int kSecondsPerDay = 86400;

CTirelTaskDayData makeStore() {
  CTirelTaskDayData store(TirelTaskStressDay);
  store.taskNo = 1;
  store.paramCount = 2;
  store.set_Ustav();
  return store;
}

// amplitude 0: a flat signal, thinned to one point per 600 s; larger
// amplitudes move past the set-point more often. Every forcedEvery-th sample
// is forced, as a report point would force it.
void runDay(benchmark::State& state, double amplitude, int forcedEvery) {
  CTirelTaskDayData store = makeStore();
  std::vector<double> values(2);
  std::size_t records = 0;
  for (auto _ : state) {
    store.clearData();
    for (int second = 0; second < kSecondsPerDay; ++second) {
      values[0] = 100.0 + amplitude * std::sin(second * 0.001);
      values[1] = 50.0 + amplitude * std::cos(second * 0.002);
      const bool forced = forcedEvery > 0 && second % forcedEvery == 0;
      benchmark::DoNotOptimize(store.add(second, values, !forced));
    }
    records = store.records.size();
  }
  state.counters["ns_per_add"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSecondsPerDay,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["records_per_day"] = static_cast<double>(records);
}

void BM_DayOfFlatSamples(benchmark::State& state) { runDay(state, 0.0, 0); }
void BM_DayOfMovingSamples(benchmark::State& state) { runDay(state, 30.0, 0); }
void BM_DayWithForcedSamples(benchmark::State& state) { runDay(state, 0.0, 900); }

void BM_CopyStoreWithADay(benchmark::State& state) {
  CTirelTaskDayData store = makeStore();
  for (int second = 0; second < kSecondsPerDay; second += 10) {
    store.add(second, {std::fmod(second, 7.0), 0.0}, true);
  }
  for (auto _ : state) {
    CTirelTaskDayData copy(store);
    benchmark::DoNotOptimize(copy.records.data());
  }
  state.counters["records"] = static_cast<double>(store.records.size());
}

void BM_WritePlotBlockOfADay(benchmark::State& state) {
  CTirelTaskDayData store = makeStore();
  for (int second = 0; second < kSecondsPerDay; second += 10) {
    store.add(second, {std::fmod(second, 7.0), 0.0}, true);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    store.Write(&out);
    bytes = out.str().size();
  }
  state.counters["block_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_DayOfFlatSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayOfMovingSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayWithForcedSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStoreWithADay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePlotBlockOfADay)->Unit(benchmark::kMicrosecond);

}  // namespace
