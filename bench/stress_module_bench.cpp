// Cost of one sample in the stress module: the 44 calculators with the
// result record (against its floor, bench/calc_floor.h), the module's whole run() with its day
// check, and the protocol written at a day change.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/stress_module_bench
// Samples advance one second at a time through a plant day, with stresses
// that move a little, so the calculators' point and chart thinning work as
// on the plant.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/calc_floor.h"
#include "bench/floor_ratio.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "service/reports/report_manager.h"
#include "service/stress/stress_module.h"
#include "service/stress/stress_values.h"

namespace {

// 7 March 2024 00:00:00 UTC; the benchmarks pin TZ to UTC.
constexpr time_t kDayStart = 1709769600;

CTirelInput sampleAt(long second) {
  CTirelInput input{};
  input.time.tv_sec = kDayStart + second % 86400;
  for (int slot = 40; slot < 48; ++slot) input.valuesM[slot] = 20.0 + 280.0;
  input.valuesT[8] = 290.0;
  input.valuesT[9] = 300.0;
  // Pressure and a deflection that wander slowly, as on a running plant.
  input.valuesM[48] = 160.0 + 2.0 * std::sin(second / 600.0);
  for (int slot = 0; slot < 8; ++slot) input.valuesM[slot] = 10.0 * std::cos(second / 900.0);
  return input;
}

constexpr int kSamplesPerDay = 86400;

// The module's sample cycle over a day, lean as in the service.
[[gnu::noinline]] void cycleDay(CReportManager& clock, CStressValues& values) {
  CTirelOutput output{};
  for (long second = 0; second < kSamplesPerDay; ++second) {
    const CTirelInput input = sampleAt(second);
    clock.updateCurrentTime(input.time);
    values.fillStressValues(input);
    CStressData scratch;
    values.computeStress(clock, scratch);
    values.fillOutputData(&output);
    benchmark::DoNotOptimize(output);
  }
}

// The floor of the same cycle: calc_floor.h and the result record.
[[gnu::noinline]] void floorDay(calc_floor::Floor& floor, CTirelOutput& output) {
  calc_floor::clearDay(floor);
  for (long second = 0; second < kSamplesPerDay; ++second) {
    const CTirelInput input = sampleAt(second);
    output.time = input.time;
    calc_floor::sample(floor, input, static_cast<int>(second));
    calc_floor::fillOutput(floor, output);
    benchmark::DoNotOptimize(output);
  }
}

// One day of sample cycles (the clock, the inputs, the 44 calculators and
// the result record), alternating with the floor's day; the results must
// agree bit for bit. Times are CPU time of this thread.
void BM_SampleCycle44Calculators(benchmark::State& state) {
  testsupport::ScopedTimeZone zone("UTC");
  std::vector<double> cycleSeconds, floorSeconds, ratios;
  bool same = true;
  for (auto _ : state) {
    state.PauseTiming();
    CReportManager clock;
    CStressValues values;
    values.setRetention(PointRetention::Lean);
    values.initTaskList();
    calc_floor::Floor floor = calc_floor::makeFloor(values.getNodeCalcs1(), values.getNodeCalcs2(),
                                                    values.getPipeCalcs());
    calc_floor::clearAll(floor);
    CTirelOutput floorOutput{};
    state.ResumeTiming();
    const double start = threadSeconds();
    cycleDay(clock, values);
    const double middle = threadSeconds();
    floorDay(floor, floorOutput);
    const double end = threadSeconds();
    state.PauseTiming();
    cycleSeconds.push_back(middle - start);
    floorSeconds.push_back(end - middle);
    ratios.push_back((middle - start) / (end - middle));
    CTirelOutput output{};
    values.fillOutputData(&output);
    output.time = floorOutput.time;
    same = same && std::memcmp(&output, &floorOutput, sizeof output) == 0 &&
           calc_floor::sameResults(floor, values.getNodeCalcs1(), values.getNodeCalcs2(),
                                   values.getPipeCalcs());
    state.ResumeTiming();
  }
  if (!same) state.SkipWithError("the floor's results differ from the module's");
  state.counters["ns_per_sample"] = median(cycleSeconds) / kSamplesPerDay * 1e9;
  state.counters["floor_ns_per_sample"] = median(floorSeconds) / kSamplesPerDay * 1e9;
  state.counters["ratio_to_floor"] = median(ratios);
}
BENCHMARK(BM_SampleCycle44Calculators)->Unit(benchmark::kMillisecond);

void BM_ModuleRunOneFolder(benchmark::State& state) {
  testsupport::ScopedTimeZone zone("UTC");
  const testsupport::TempDir folder;
  CReportManager clock;
  CStressModule module(true, {folder.path()}, &clock);
  CTirelOutput output{};
  long second = 0;
  for (auto _ : state) {
    const CTirelInput input = sampleAt(second++);
    clock.updateCurrentTime(input.time);
    benchmark::DoNotOptimize(module.run(input, &output));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModuleRunOneFolder);

void BM_ProtocolModeS(benchmark::State& state) {
  testsupport::ScopedTimeZone zone("UTC");
  CReportManager clock;
  CStressValues values;
  values.initTaskList();
  for (long second = 0; second < 3600; ++second) {
    const CTirelInput input = sampleAt(second);
    clock.updateCurrentTime(input.time);
    values.fillStressValues(input);
    CStressData scratch;
    values.computeStress(clock, scratch);
  }
  std::ofstream sink("/dev/null");
  for (auto _ : state) benchmark::DoNotOptimize(values.WriteProtocolDataS(&sink));
}
BENCHMARK(BM_ProtocolModeS);

}  // namespace
