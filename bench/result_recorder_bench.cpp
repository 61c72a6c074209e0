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
// row kept, every second record kept apart as superseded). The writer keeps
// the event log and the stress cycles with the records; BM_TrackDay is the
// event tracker alone on the same day (its share of a record's cost),
// BM_CountDay the cycle counters of the 22 nodes alone (with the default
// gate; a noise of +-2 MPa added in the "noisy" case), and BM_EventVisibleToReader
// the time from a record's arrival to its event being visible to a second
// reader, with the recorder's commit schedule and a record every 100 ms.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/commit_schedule.h"
#include "result_recorder/cycle_count.h"
#include "result_recorder/cycle_store.h"
#include "result_recorder/limit_events.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"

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

class CNoSink final : public IEventSink {
 public:
  bool opened(SLimitEvent&) override {
    ++events;
    return true;
  }
  bool closed(const SLimitEvent&) override { return true; }
  long long events = 0;
};

void BM_TrackDay(benchmark::State& state) {
  const std::vector<CTirelOutputS> day = makeDay();
  std::vector<std::array<SNodeValues, kResultNodeCount>> nodes(day.size());
  for (std::size_t i = 0; i < day.size(); ++i) {
    for (int n = 0; n < kResultNodeCount; ++n) nodes[i][n] = nodeValues(day[i], kResultNodes[n]);
  }
  CNoSink sink;
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    CEventTracker tracker;
    bool wentBack = false;
    for (std::size_t i = 0; i < day.size(); ++i) {
      const STimeStamp time{static_cast<std::int64_t>(day[i].time.tv_sec), 0};
      tracker.add(time, nodes[i], sink, wentBack);
    }
    tracker.finish(sink);
  }
  const double cpu = cpuSeconds() - cpuStart;
  const double records = static_cast<double>(state.iterations()) * kSecondsPerDay;
  state.counters["ns_per_record_cpu"] = records > 0 ? cpu * 1e9 / records : 0;
  state.counters["events_per_day"] =
      static_cast<double>(sink.events) / static_cast<double>(state.iterations());
}

void BM_CountDay(benchmark::State& state) {
  const std::vector<CTirelOutputS> day = makeDay();
  const bool noisy = state.range(0) != 0;
  std::vector<std::array<double, kResultNodeCount>> sigmaR(day.size());
  for (std::size_t i = 0; i < day.size(); ++i) {
    for (int n = 0; n < kResultNodeCount; ++n) {
      // A fixed pattern of +-2 MPa, peak to peak under the gate as a plant's noise.
      const double noise = noisy ? 2.0 * std::sin(static_cast<double>(i * 7 + n) * 2.3) : 0.0;
      sigmaR[i][n] = nodeValues(day[i], kResultNodes[n]).sigmaR + noise;
    }
  }
  double closedPerDay = 0;
  const double cpuStart = cpuSeconds();
  for (auto _ : state) {
    std::vector<CCycleCounter> counters(kResultNodeCount,
                                        CCycleCounter(kDefaultCycleSettings.gate));
    std::vector<SCycle> closed;
    std::size_t count = 0;
    for (std::size_t i = 0; i < day.size(); ++i) {
      const STimeStamp time{static_cast<std::int64_t>(day[i].time.tv_sec), 0};
      for (int n = 0; n < kResultNodeCount; ++n) {
        closed.clear();
        counters[n].add(sigmaR[i][n], time, closed);
        count += closed.size();
      }
    }
    closedPerDay = static_cast<double>(count);
    benchmark::DoNotOptimize(count);
  }
  const double cpu = cpuSeconds() - cpuStart;
  const double records = static_cast<double>(state.iterations()) * kSecondsPerDay;
  state.counters["ns_per_record_cpu"] = records > 0 ? cpu * 1e9 / records : 0;
  state.counters["cycles_per_day"] = closedPerDay;
}

// A record every 100 ms, the 15th of each round over the limit; the writer
// commits as the recorder does (full batch, or 1 s after a batch's first
// record); a second connection polls the events table every 5 ms.
void BM_EventVisibleToReader(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const testsupport::TempDir folder;
  const std::string path = folder / "latency.sqlite";
  CResultsWriter writer;
  std::string error;
  if (!writer.open(path, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CSqliteDatabase reader = openSqlite(path, SQLITE_OPEN_READONLY, error);
  CSqliteStatement count =
      prepareSqlite(reader.get(), "SELECT count(*) FROM events WHERE ended_by IS NULL", error);
  if (!count) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::int64_t second = 1'772'303'400;
  double worst = 0;
  double total = 0;
  int rounds = 0;
  for (auto _ : state) {
    CCommitSchedule schedule;
    std::atomic<bool> seen{false};
    Clock::time_point overAt{};
    Clock::time_point seenAt{};
    std::thread poller([&] {
      while (!seen) {
        if (sqlite3_step(count.get()) == SQLITE_ROW && sqlite3_column_int64(count.get(), 0) > 0) {
          seenAt = Clock::now();
          seen = true;
        }
        sqlite3_reset(count.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // between looks
      }
    });
    auto next = Clock::now();
    for (int i = 0; i < 40 && !seen; ++i) {
      // Waits for the next record as the recorder's queue wait does: the
      // batch's deadline ends the wait early.
      while (Clock::now() < next) {
        if (schedule.due(writer.pendingRecords(), Clock::now())) {
          writer.commit(error);
          schedule.committed();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // paces the producer
      }
      next += std::chrono::milliseconds(100);
      CTirelOutputS record;
      std::memset(&record, 0, sizeof record);
      record.time.tv_sec = ++second;
      if (i >= 14) {
        record.sigmaR1[0] = 600;
        record.exceeded1[0] = 1;
      }
      if (i == 14) overAt = Clock::now();
      writer.append(record, error);
      schedule.recordAdded(writer.pendingRecords(), Clock::now());
      if (schedule.due(writer.pendingRecords(), Clock::now())) {
        writer.commit(error);
        schedule.committed();
      }
    }
    seen = true;
    poller.join();
    // The stretch ends before the next round.
    CTirelOutputS under;
    std::memset(&under, 0, sizeof under);
    under.time.tv_sec = ++second;
    writer.append(under, error);
    writer.commit(error);
    const double latency = std::chrono::duration<double>(seenAt - overAt).count();
    worst = std::max(worst, latency);
    total += latency;
    ++rounds;
  }
  state.counters["latency_s_mean"] = rounds > 0 ? total / rounds : 0;
  state.counters["latency_s_worst"] = worst;
}

BENCHMARK(BM_StoreDay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StoreDayAndReplayIt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TrackDay)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CountDay)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(BM_EventVisibleToReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
