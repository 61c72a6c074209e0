// Cost of storing a day of result records in the results database, the way
// result_recorder stores them (prepared INSERT, batches of the commit
// schedule, WAL with synced commits), and the file size a day leaves.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/result_recorder_bench
//
// One iteration is one day of 86,400 records, 1 s apart, into a new file in
// $TMPDIR (or /tmp). Counters: records_per_second, bytes_per_day (database
// file after the writer closed, log included), ns_per_record, and
// records_per_cpu_second (what the process itself spent: on a machine shared
// with other work the wall-clock rate says more about the neighbours). The
// "replay" case stores the same day a second time into the same file (every
// row replaced).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/commit_schedule.h"
#include "result_recorder/results_writer.h"

namespace {

constexpr int kSecondsPerDay = 86400;

// A day of records whose stresses move like a plant's: slow swings, a few
// missing values, flags where SigmaR passes 558.
std::vector<CTirelOutputS> makeDay() {
  std::vector<CTirelOutputS> day(kSecondsPerDay);
  for (int second = 0; second < kSecondsPerDay; ++second) {
    CTirelOutputS& record = day[second];
    std::memset(&record, 0, sizeof record);
    record.time.tv_sec = 1'772'303'400 + second;
    auto value = [&](int slot) {
      if ((second + slot) % 5000 == 0) return std::nan("");
      return 300.0 + 280.0 * std::sin(second * 1e-4 + slot);
    };
    int slot = 0;
    for (auto& v : record.sigmaB1) v = value(slot++);
    for (auto& v : record.sigmaR1) v = value(slot++);
    for (auto& v : record.sigmaB2) v = value(slot++);
    for (auto& v : record.sigmaR2) v = value(slot++);
    for (auto& v : record.sigmaBPipe) v = value(slot++);
    for (auto& v : record.sigmaRPipe) v = value(slot++);
    for (int i = 0; i < kNodes1Count; ++i) record.exceeded1[i] = record.sigmaR1[i] > 558.0;
    for (int i = 0; i < kNodes2Count; ++i) record.exceeded2[i] = record.sigmaR2[i] > 558.0;
    for (int i = 0; i < kPipeNodesCount; ++i) record.exceededPipe[i] = record.sigmaRPipe[i] > 558.0;
  }
  return day;
}

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long long fileBytes(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

bool storeDay(CResultsWriter& writer, const std::vector<CTirelOutputS>& day, std::string& error) {
  for (const CTirelOutputS& record : day) {
    if (!writer.append(record, error)) return false;
    if (writer.pendingRecords() >= CCommitSchedule::kBatchRecords && !writer.commit(error)) {
      return false;
    }
  }
  return writer.commit(error);
}

void storeDays(benchmark::State& state, int daysPerFile) {
  const std::vector<CTirelOutputS> day = makeDay();
  const testsupport::TempDir folder;
  long long bytes = 0;
  int run = 0;
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    const std::string path = folder / ("results-" + std::to_string(run++) + ".sqlite");
    {
      CResultsWriter writer;
      std::string error;
      if (!writer.open(path, error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      for (int d = 0; d < daysPerFile; ++d) {
        if (!storeDay(writer, day, error)) {
          state.SkipWithError(error.c_str());
          break;
        }
      }
    }
    state.PauseTiming();
    bytes = fileBytes(path) + fileBytes(path + "-wal");
    ::unlink(path.c_str());
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    state.ResumeTiming();
  }
  const double cpu = cpuSeconds() - cpuStart;
  const double records = static_cast<double>(state.iterations()) * daysPerFile * kSecondsPerDay;
  state.counters["records_per_second"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
  state.counters["ns_per_record"] =
      benchmark::Counter(records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_day"] = static_cast<double>(bytes);
  state.counters["records_per_cpu_second"] = cpu > 0 ? records / cpu : 0;
}

void BM_StoreDay(benchmark::State& state) { storeDays(state, 1); }
void BM_StoreDayAndReplayIt(benchmark::State& state) { storeDays(state, 2); }

BENCHMARK(BM_StoreDay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StoreDayAndReplayIt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
