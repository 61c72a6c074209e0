// Cost of one sample for all 44 stress calculators, and what a day leaves in
// their day stores and point lists.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/calc_stress_bench
//
// The calculators are the stress module's list (stress_calculators.h), and
// each sample goes through the module's cycle: takeSampleInputs, then
// computeSampleStresses. One benchmark iteration is one day of 86,400 samples at 1 s,
// starting with the day clear.
//
// Counters: ns_per_sample is the time of one sample for all 44 calculators;
// the others describe one calculator's lists after the day (mean over the
// 44, and the largest): report points of the day, chart records of the day
// store, and the bytes those lists hold (capacity included).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/calc_floor.h"
#include "bench/floor_ratio.h"
#include "common/queue_records.h"
#include "service/calc/CalcStress.h"
#include "service/calc/CalcStressPipe.h"
#include "service/stress/stress_calculators.h"

namespace {

constexpr int kSecondsPerDay = 86400;
constexpr long kDayStart = 1709769600L;  // 7 March 2024 00:00 UTC

struct CalculatorList {
  std::vector<CCalcStress> nodeCalcs1;
  std::vector<CCalcStress> nodeCalcs2;
  std::vector<CCalcStressPipe> pipeCalcs;

  template <typename Visit>
  void forEach(Visit visit) {
    for (CCalcStress& calc : nodeCalcs1) visit(calc);
    for (CCalcStress& calc : nodeCalcs2) visit(calc);
    for (CCalcStressPipe& calc : pipeCalcs) visit(calc);
  }
};

CalculatorList buildList(PointRetention retention) {
  CalculatorList list;
  appendStressCalculators(list.nodeCalcs1, list.nodeCalcs2, list.pipeCalcs);
  list.forEach([&](CCalcStress& calc) { calc.setRetention(retention); });
  return list;
}

// A plant day: every input drifts slowly (pressure and temperatures over
// hours, displacements and angles as slow swings), plus an optional
// second-to-second jitter of about `noise` kg/cm2 on the pressure and a
// proportional one on the other inputs.
std::vector<CTirelInput> makeDay(double noise) {
  std::vector<CTirelInput> day(kSecondsPerDay);
  unsigned jitterState = 12345;
  auto jitter = [&]() {
    jitterState = jitterState * 1103515245u + 12345u;
    return (static_cast<int>((jitterState >> 8) % 2001) - 1000) / 1000.0 * noise;
  };
  for (int s = 0; s < kSecondsPerDay; ++s) {
    CTirelInput& input = day[s];
    input.time = {kDayStart + s, 0};
    const double hours = s / 3600.0;
    for (int i = 0; i < 16; ++i) {  // deflections, displacements (mm)
      input.valuesM[i] = 8.0 * std::sin(hours * 0.5 + i) + 0.05 * jitter();
    }
    for (int i = 16; i < 24; ++i) {  // rotation angles (rad)
      input.valuesM[i] = 0.002 * std::sin(hours * 0.4 + i) + 1e-5 * jitter();
    }
    for (int i = 24; i < 40; ++i) {  // deflections, displacements of type-2 nodes
      input.valuesM[i] = 6.0 * std::cos(hours * 0.3 + i) + 0.05 * jitter();
    }
    for (int i = 40; i < 48; ++i) {  // leg temperatures
      input.valuesM[i] = 270.0 + 15.0 * std::sin(hours * 0.26) + 0.1 * jitter();
    }
    input.valuesM[48] = 155.0 + 5.0 * std::sin(hours * 0.2) + jitter();
    for (int i = 0; i < 8; ++i) {  // leg thermal moments
      input.valuesT[i] = 30.0 * std::sin(hours * 0.35 + i) + 0.2 * jitter();
    }
    input.valuesT[8] = 250.0 + 20.0 * std::sin(hours * 0.25);
    input.valuesT[9] = 252.0 + 20.0 * std::sin(hours * 0.25 + 0.1);
    input.valuesT[10] = 40.0 * std::cos(hours * 0.3) + 0.2 * jitter();
    input.valuesT[11] = 250.0 + 20.0 * std::sin(hours * 0.25);
    input.valuesT[12] = 248.0 + 20.0 * std::sin(hours * 0.25);
  }
  return day;
}

std::vector<std::string> makeTimeTexts() {
  std::vector<std::string> texts(kSecondsPerDay);
  for (int s = 0; s < kSecondsPerDay; ++s) {
    char text[32];
    std::snprintf(text, sizeof text, "2024.03.07_%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    texts[s] = text;
  }
  return texts;
}

// Kept out of line so that profilers can single it out.
[[gnu::noinline]] void runDay(CalculatorList& list, const std::vector<CTirelInput>& day,
                              const std::vector<std::string>& texts) {
  list.forEach([](CCalcStress& calc) { calc.clearData(); });
  CStressData scratch;
  for (int s = 0; s < kSecondsPerDay; ++s) {
    const CTirelInput& input = day[s];
    takeSampleInputs(list.nodeCalcs1, list.nodeCalcs2, list.pipeCalcs, input);
    computeSampleStresses(list.nodeCalcs1, list.nodeCalcs2, list.pipeCalcs, s, kDayStart + s,
                          texts[s], false, scratch);
  }
}

[[gnu::noinline]] void runFloorDay(calc_floor::Floor& floor, const std::vector<CTirelInput>& day) {
  calc_floor::clearDay(floor);
  for (int s = 0; s < kSecondsPerDay; ++s) calc_floor::sample(floor, day[s], s);
}

std::size_t listBytes(const CCalcStress& calc) {
  std::size_t bytes = (calc.dayPoints.capacity() + calc.runPoints.capacity()) * sizeof(CStressData);
  bytes += calc.dayData.records.capacity() * sizeof(CTirelDataRecord);
  for (const CTirelDataRecord& record : calc.dayData.records) {
    // Values beyond the inline ones live on the heap.
    if (record.values.capacity() > CSampleValues::kInlineCount) {
      bytes += record.values.capacity() * sizeof(double);
    }
  }
  return bytes;
}

// Lists of one calculator after a day, mean over the 44 and largest.
void reportLists(benchmark::State& state, CalculatorList& list) {
  double points = 0, records = 0, bytes = 0;
  double maxPoints = 0, maxRecords = 0, maxBytes = 0;
  int count = 0;
  list.forEach([&](CCalcStress& calc) {
    const double p = calc.dayPoints.size(), r = calc.dayData.records.size(), b = listBytes(calc);
    points += p, records += r, bytes += b, ++count;
    maxPoints = std::max(maxPoints, p), maxRecords = std::max(maxRecords, r),
    maxBytes = std::max(maxBytes, b);
  });
  state.counters["day_points"] = points / count;
  state.counters["day_points_max"] = maxPoints;
  state.counters["chart_records"] = records / count;
  state.counters["chart_records_max"] = maxRecords;
  state.counters["list_bytes"] = bytes / count;
  state.counters["list_bytes_max"] = maxBytes;
}

// Arguments: pressure jitter in tenths of kg/cm2 (0 = steady plant), and
// 1 for lean retention (as the service keeps its calculators), 0 for full.
void BM_DayOf44Calculators(benchmark::State& state) {
  const double noise = state.range(0) / 10.0;
  const PointRetention retention = state.range(1) ? PointRetention::Lean : PointRetention::Full;
  const std::vector<CTirelInput> day = makeDay(noise);
  const std::vector<std::string> texts = makeTimeTexts();
  CalculatorList first = buildList(retention);
  calc_floor::Floor floor =
      calc_floor::makeFloor(first.nodeCalcs1, first.nodeCalcs2, first.pipeCalcs);
  calc_floor::clearAll(floor);
  std::vector<double> calcSeconds, floorSeconds, ratios;
  bool same = true;
  for (auto _ : state) {
    // A fresh list per day, so the run lists hold one day as well.
    state.PauseTiming();
    CalculatorList list = buildList(retention);
    state.ResumeTiming();
    const double start = threadSeconds();
    runDay(list, day, texts);
    const double middle = threadSeconds();
    runFloorDay(floor, day);
    const double end = threadSeconds();
    state.PauseTiming();
    calcSeconds.push_back(middle - start);
    floorSeconds.push_back(end - middle);
    ratios.push_back((middle - start) / (end - middle));
    same = same && calc_floor::sameResults(floor, list.nodeCalcs1, list.nodeCalcs2, list.pipeCalcs);
    if (retention == PointRetention::Full) {
      long points = 0, records = 0;
      list.forEach([&](CCalcStress& calc) {
        points += static_cast<long>(calc.dayPoints.size());
        records += static_cast<long>(calc.dayData.records.size());
      });
      same = same && points == floor.points && records == floor.records;
    }
    reportLists(state, list);
    state.ResumeTiming();
    calc_floor::clearAll(floor);  // the next day's list is fresh as well
  }
  if (!same) state.SkipWithError("the floor's results differ from the calculators'");
  state.counters["ns_per_sample"] = median(calcSeconds) / kSecondsPerDay * 1e9;
  state.counters["floor_ns_per_sample"] = median(floorSeconds) / kSecondsPerDay * 1e9;
  state.counters["ratio_to_floor"] = median(ratios);
}
BENCHMARK(BM_DayOf44Calculators)
    ->ArgsProduct({{0, 5}, {1, 0}})
    ->ArgNames({"jitter", "lean"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
