// Cost of the per-sample helpers the 44 calculators use: temperature
// interpolation, the report-point change test and the report selection.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/material_tables_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "service/calc/material_tables.h"
#include "service/calc/stress_data.h"
#include "service/calc/stress_report.h"

namespace {

void BM_InterpolateAlphaAcrossRange(benchmark::State& state) {
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(interpolateAlpha(t));
    t += 0.37;
    if (t > 400.0) t = 0.0;
  }
}
BENCHMARK(BM_InterpolateAlphaAcrossRange);

void BM_InterpolateESurfaceTopSegment(benchmark::State& state) {
  const double t = 399.5;  // the last pair: the longest walk
  for (auto _ : state) benchmark::DoNotOptimize(interpolateESurface(t));
}
BENCHMARK(BM_InterpolateESurfaceTopSegment);

void BM_ChangeTest(benchmark::State& state) {
  CStressData last;
  last.sigmaB = 120.0;
  last.sigmaM = 80.0;
  double sigmaB = 118.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(last.isNeed2Add(sigmaB, 81.0, 5.0, 5.0));
    sigmaB += 0.001;
  }
}
BENCHMARK(BM_ChangeTest);

// What the stress module asks the selection for one sample of 44 calculators.
void BM_SelectionPerSample(benchmark::State& state) {
  CStressReport report;
  report.init();
  const std::string name = "10JEC21SB901";
  std::int64_t time = 1709791502;
  for (auto _ : state) {
    const bool needTime = report.isNeedTime(time);
    for (int calculator = 0; calculator < 44; ++calculator) {
      bool need = false;
      if (needTime) need = report.isNeedParam(name);
      benchmark::DoNotOptimize(need);
    }
    ++time;
  }
}
BENCHMARK(BM_SelectionPerSample);

}  // namespace
