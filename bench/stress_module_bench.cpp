// Cost of one sample in the stress module: the 44 calculators with the
// result record, the module's whole run() with its day check, and the
// protocol written at a day change.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/stress_module_bench
// Samples advance one second at a time through a plant day, with stresses
// that move a little, so the calculators' point and chart thinning work as
// on the plant.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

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

void BM_SampleCycle44Calculators(benchmark::State& state) {
  testsupport::ScopedTimeZone zone("UTC");
  CReportManager clock;
  CStressValues values;
  values.initTaskList();
  CTirelOutput output{};
  long second = 0;
  for (auto _ : state) {
    const CTirelInput input = sampleAt(second++);
    clock.updateCurrentTime(input.time);
    values.fillStressValues(input);
    CStressData scratch;
    values.computeStress(clock, scratch);
    values.fillOutputData(&output);
    benchmark::DoNotOptimize(output);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["runPointsOfTask1"] =
      static_cast<double>(values.getNodeCalcs1()[0].runPoints.size());
}
BENCHMARK(BM_SampleCycle44Calculators);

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
