// Cost of the history's reads against the number of stored days, and the log
// ("-wal") beside a reader.
//   build with -DSTRESS_BUILD_BENCH=ON, run build/bench/history_reads_bench
//   (HISTORY_BENCH_DAYS=30,120,365 sets the histories; default 30,120)
//
// A history is N days of one record a second, written by rows with SQL into
// $TMPDIR (or /tmp), with 24 stretches over the limit a day in the event log
// (about 450 bytes a row: 120 days are some 5 GB). BM_DayPage is what the
// view's /day/D does (the day's place, rows, events, analysis and page) for
// the history's middle day; BM_ListDays what result_recorder --list does (a
// count of every day's records, summed from the quarter counts the rows'
// triggers keep); BM_ListDayNames the
// listing stress_charts makes without counts; BM_DaysView the GROUP BY over
// the whole history the days were listed with before. Counters: days,
// vm_steps (SQLite's work for one iteration).
//
// BM_LogBesideReader writes a day at one record a second through the writer,
// committing every `batch` records, beside a reader that reads between the
// commits (the view) or holds one read open all day; counters: the largest
// log after a commit, the log after the reader let go and two more batches,
// and after the quiet minute's truncation, in bytes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/testing/scoped_time_zone.h"
#include "history/day_history.h"
#include "result_recorder/commit_schedule.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/sqlite_handle.h"
#include "stress_charts/day_page.h"

namespace {

constexpr std::int64_t kStart = 1767225600;  // 2026-01-01 00:00 UTC

std::string folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::int64_t fileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

bool exec(sqlite3* database, const std::string& sql) {
  std::string error;
  if (execSqlite(database, sql, error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

// The database of `days` days at 1 Hz, made once per run and removed at exit.
class CHistories {
 public:
  ~CHistories() {
    for (const auto& [days, path] : paths_) {
      for (const char* side : {"", "-wal", "-shm"}) ::unlink((path + side).c_str());
    }
  }
  const std::string& of(std::int64_t days) {
    auto found = paths_.find(days);
    if (found != paths_.end()) return found->second;
    const std::string path = folder() + "/history_reads_bench_" + std::to_string(days) + ".sqlite";
    for (const char* side : {"", "-wal", "-shm"}) ::unlink((path + side).c_str());
    {
      CResultsWriter writer;
      std::string error;
      if (!writer.open(path, error) || !writer.finish(error))
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    CSqliteDatabase database(raw);
    std::string values = "t, 0";
    for (int node = 0; node < kResultNodeCount; ++node) {
      const std::string over = node == 0 ? "(t % 3600 < 600)" : "0";
      values += ", 100.0 + (t % 97), CASE WHEN " + over +
                " THEN 600.0 ELSE 500.0 - (t % 89) END, " + over;
    }
    const std::string end = std::to_string(kStart + days * 86400);
    exec(raw, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF");
    exec(raw, "BEGIN");
    exec(raw, "WITH RECURSIVE times(t) AS (SELECT " + std::to_string(kStart) +
                  " UNION ALL SELECT t + 1 FROM times WHERE t + 1 < " + end +
                  ") INSERT INTO results (" + resultsColumnList() + ") SELECT " + values +
                  " FROM times");
    exec(raw,
         "WITH RECURSIVE hours(h) AS (SELECT " + std::to_string(kStart) +
             " UNION ALL SELECT h + 3600 FROM hours WHERE h + 3600 < " + end +
             ") INSERT INTO events (kind, node, start_s, start_ns, end_s, end_ns, ended_by,"
             " peak, peak_s, peak_ns, records, last_s, last_ns, step_ns) SELECT 'over_limit', '" +
             sigmaRColumn(0) +
             "', h, 0, h + 600, 0, 'back_under', 600.0, h, 0, 600, h + 599, 0, 1000000000"
             " FROM hours");
    exec(raw, "COMMIT");
    exec(raw, "PRAGMA journal_mode = WAL");
    return paths_.emplace(days, path).first->second;
  }

 private:
  std::map<std::int64_t, std::string> paths_;
};

CHistories& histories() {
  static CHistories made;
  return made;
}

CResultsReader openReader(const std::string& path) {
  CResultsReader reader;
  std::string error;
  if (!reader.open(path, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return reader;
}

void BM_DayPage(benchmark::State& state) {
  testsupport::ScopedTimeZone zone("Europe/Berlin");
  const std::int64_t days = state.range(0);
  const std::string& path = histories().of(days);
  const SLocalDay day = *localDayOf(kStart + (days / 2) * 86400 + 43200);
  CResultsReader reader = openReader(path);
  std::string error;
  reader.readCost(true);
  for (auto _ : state) {
    SDayPlace place;
    reader.placeDay(day.start, day.end, place, error);
    SLoadedDay loaded;
    loadDay(reader, day, loaded, error);
    benchmark::DoNotOptimize(
        renderDayPage(loaded.series, loaded.analysis, kSigmaRLimit, place.before));
  }
  state.counters["days"] = static_cast<double>(days);
  state.counters["vm_steps"] =
      static_cast<double>(reader.readCost(false).steps) / static_cast<double>(state.iterations());
}

void listing(benchmark::State& state, bool counted) {
  testsupport::ScopedTimeZone zone("Europe/Berlin");
  const std::int64_t days = state.range(0);
  CResultsReader reader = openReader(histories().of(days));
  std::string error;
  std::vector<SStoredDay> stored;
  reader.readCost(true);
  for (auto _ : state) {
    reader.listDays(stored, error, counted);
    benchmark::DoNotOptimize(stored.data());
  }
  state.counters["days"] = static_cast<double>(stored.size());
  state.counters["vm_steps"] =
      static_cast<double>(reader.readCost(false).steps) / static_cast<double>(state.iterations());
}

void BM_ListDays(benchmark::State& state) { listing(state, true); }
void BM_ListDayNames(benchmark::State& state) { listing(state, false); }

void BM_DaysView(benchmark::State& state) {
  testsupport::ScopedTimeZone zone("Europe/Berlin");
  const std::int64_t days = state.range(0);
  sqlite3* raw = nullptr;
  sqlite3_open_v2(histories().of(days).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  CSqliteDatabase database(raw);
  std::string error;
  CSqliteStatement select = prepareSqlite(raw, "SELECT * FROM days", error);
  std::int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(select.get()) == SQLITE_ROW) ++rows;
    sqlite3_reset(select.get());
  }
  state.counters["days"] = static_cast<double>(rows);
}

std::vector<std::int64_t> benchDays() {
  std::vector<std::int64_t> days;
  const char* text = std::getenv("HISTORY_BENCH_DAYS");
  std::stringstream list(text != nullptr ? text : "30,120");
  std::string item;
  while (std::getline(list, item, ',')) days.push_back(std::stoll(item));
  return days;
}

void historyArgs(benchmark::internal::Benchmark* bench) {
  for (const std::int64_t days : benchDays()) bench->Arg(days);
  bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DayPage)->Apply(historyArgs);
BENCHMARK(BM_ListDays)->Apply(historyArgs);
BENCHMARK(BM_ListDayNames)->Apply(historyArgs);
BENCHMARK(BM_DaysView)->Apply(historyArgs)->Iterations(1);

CTirelOutputS recordAt(std::int64_t sec) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = sec;
  for (auto& v : record.sigmaR1) v = 400.0 + static_cast<double>(sec % 50);
  return record;
}

// range(0): records per commit; range(1): 1 when the reader holds one read
// open all day, 0 when it reads between the commits.
void BM_LogBesideReader(benchmark::State& state) {
  const std::int64_t batch = state.range(0);
  const bool held = state.range(1) != 0;
  const std::string path = folder() + "/history_reads_bench_log.sqlite";
  const std::string log = path + "-wal";
  std::int64_t largest = 0, afterRelease = 0, afterTruncation = 0;
  for (auto _ : state) {
    for (const char* side : {"", "-wal", "-shm"}) ::unlink((path + side).c_str());
    CResultsWriter writer;
    std::string error;
    writer.open(path, error);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    CSqliteDatabase holder(raw);
    CSqliteStatement reading = prepareSqlite(raw, "SELECT time_s FROM results", error);
    CResultsReader reader = openReader(path);
    SResultRow row;
    bool found = false;
    if (held) {
      exec(raw, "BEGIN; SELECT count(*) FROM results");
      sqlite3_step(reading.get());
    }
    largest = 0;
    auto write = [&](std::int64_t first, std::int64_t count) {
      for (std::int64_t sec = first; sec < first + count; ++sec) {
        writer.append(recordAt(sec), error);
        if (writer.pendingRecords() >= batch) {
          writer.commit(error);
          largest = std::max(largest, fileSize(log));
          reader.newestRow(row, found, error);  // the view's read after a commit
        }
      }
      writer.commit(error);
    };
    write(kStart, 86400);
    reading.reset();
    holder.reset();
    write(kStart + 86400, 2 * CCommitSchedule::kBatchRecords);
    afterRelease = fileSize(log);
    writer.truncateLog(error);
    afterTruncation = fileSize(log);
    writer.finish(error);
  }
  for (const char* side : {"", "-wal", "-shm"}) ::unlink((path + side).c_str());
  state.counters["largest_log"] = static_cast<double>(largest);
  state.counters["log_after_release"] = static_cast<double>(afterRelease);
  state.counters["log_after_truncation"] = static_cast<double>(afterTruncation);
  state.counters["limit"] = static_cast<double>(kLogSizeLimitBytes);
}

BENCHMARK(BM_LogBesideReader)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({60, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
