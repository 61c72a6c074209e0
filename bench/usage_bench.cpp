// Cost of `result_recorder --usage` over a year: the usage of every node
// summed from the cycle tables of 365 days (CCycleReader::usage, what the
// command, the index page and the live view call).
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/usage_bench
//
// The database holds a day of records and the cycle tables of a year of one
// record per second on a noisy plant: per node and day 200 bin rows (20
// range bins under the significance level, 10 mean bins each) and 50
// significant cycles, and a residue of 10 points (1.6 million bin rows,
// 400,000 cycles). The records are never read, so their number does not
// matter. Counters: bin_rows, cycles, ms_per_usage.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/result_nodes.h"
#include "common/testing/process_runner.h"
#include "result_recorder/cycle_reader.h"
#include "result_recorder/fatigue_curve.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"
#include "result_recorder/tests/cycle_rows.h"

namespace {

constexpr int kDays = 365;
constexpr int kBinsPerDay = 200;
constexpr int kCyclesPerDay = 50;
constexpr std::int64_t kYearStart = 1'735'689'600;  // 2025-01-01 00:00 UTC

const char* const kCurve =
    "name bench curve\ncurve_modulus 195000\nmaterial_modulus 176000\n"
    "point 4000 10\npoint 1000 640\npoint 100 640000\npoint 10 640000000\n";

std::string dayText(int day) {
  const time_t time = static_cast<time_t>(kYearStart + 86400LL * day);
  tm utc{};
  gmtime_r(&time, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

void fillYear(const std::string& path) {
  {
    CResultsWriter writer;
    std::string error;
    CTirelOutputS record;
    std::memset(&record, 0, sizeof record);
    record.time.tv_sec = kYearStart;
    if (!writer.open(path, error) || !writer.append(record, error) || !writer.commit(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  }
  std::string error;
  CSqliteDatabase database = openSqlite(path, SQLITE_OPEN_READWRITE, error);
  if (!database || !cyclestest::addCycleTables(database.get(), 2, 20, 1, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  execSqlite(database.get(), "BEGIN", error);
  CSqliteStatement bin =
      prepareSqlite(database.get(), "INSERT INTO cycle_bins VALUES (?1, ?2, ?3, ?4, ?5)", error);
  CSqliteStatement cycle = prepareSqlite(
      database.get(), "INSERT INTO cycles VALUES (?1, ?2, ?3, 480, ?4, 0, ?5, 0)", error);
  CSqliteStatement residue = prepareSqlite(
      database.get(), "INSERT INTO cycle_residue VALUES (?1, ?2, ?3, ?4, ?5, 0, 1)", error);
  auto step = [](sqlite3_stmt* statement) {
    sqlite3_step(statement);
    sqlite3_reset(statement);
  };
  for (int day = 0; day < kDays; ++day) {
    const std::string text = dayText(day);
    const std::int64_t start = kYearStart + 86400LL * day;
    for (const SResultNode& node : kResultNodes) {
      for (sqlite3_stmt* statement : {bin.get(), cycle.get(), residue.get()}) {
        sqlite3_bind_text(statement, 1, node.sigmaRName.data(),
                          static_cast<int>(node.sigmaRName.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      }
      for (int k = 0; k < kBinsPerDay; ++k) {
        sqlite3_bind_int(bin.get(), 3, k / 10);
        sqlite3_bind_int(bin.get(), 4, 440 + k % 10);
        sqlite3_bind_int(bin.get(), 5, 1 + (k * 37 + day) % 500);
        step(bin.get());
      }
      for (int c = 0; c < kCyclesPerDay; ++c) {
        sqlite3_bind_double(cycle.get(), 3, 20 + (c * 7919 + day) % 1000 / 10.0);
        sqlite3_bind_int64(cycle.get(), 4, start + 1000 * c);
        sqlite3_bind_int64(cycle.get(), 5, start + 1000 * c + 500);
        step(cycle.get());
      }
      for (int s = 0; s < 10; ++s) {
        sqlite3_bind_int(residue.get(), 3, s);
        sqlite3_bind_double(residue.get(), 4, 400 + (s % 2 == 0 ? 15.0 : -15.0) * s);
        sqlite3_bind_int64(residue.get(), 5, start + 100 * s);
        step(residue.get());
      }
    }
  }
  execSqlite(database.get(), "COMMIT", error);
}

void BM_UsageOfAYear(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir / "year.sqlite";
  fillYear(path);
  SFatigueCurve curve;
  std::string error;
  if (!parseFatigueCurve(kCurve, "bench curve", curve, error)) state.SkipWithError(error.c_str());
  double total = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A new reader each time, as each command run opens the file anew.
    CResultsReader reader;
    CNodeUsages usages;
    if (!reader.open(path, error)) state.SkipWithError(error.c_str());
    CCycleReader opened(reader);
    if (!opened.usage({}, curve, usages, error)) state.SkipWithError(error.c_str());
    total += usages[0].total();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(total);
  state.counters["bin_rows"] = static_cast<double>(kDays) * kResultNodeCount * kBinsPerDay;
  state.counters["cycles"] = static_cast<double>(kDays) * kResultNodeCount * kCyclesPerDay;
  state.counters["ms_per_usage"] = seconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UsageOfAYear)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
