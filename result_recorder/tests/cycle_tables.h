// Test support of the stress cycles: records whose SigmaR wanders, the
// cycle tables of a database as text, and the same tables as counting the
// stored series read back from its first row gives them (the oracle).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "result_recorder/cycle_count.h"
#include "result_recorder/cycle_store.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace cyclestest {

using namespace resultstest;

// 2024-03-07 00:00:00 in Asia/Kolkata (UTC+5:30), the zone the tests pin:
// days are cut off UTC's.
constexpr std::int64_t kDayOne = 1709749800;
// 288 steps of 300 s make 86400 s, so dayRecords(day) begins at local midnight and its last
// record, at 23:55, still falls on the same day. A change to one constant needs a matching change
// to the other.
constexpr std::int64_t kStep = 300;
constexpr int kRecordsPerDay = 288;

// The pattern must take exactly one double. With "%.17g" the text reads back as the same double,
// so comparing texts compares the values themselves.
inline std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A record whose SigmaR values wander per node: small steps (many below
// the gate), big swings now and then, a NaN here and there. version
// changes the values, not the times.
inline CTirelOutputS wanderingRecord(std::int64_t index, int version = 0,
                                     std::int64_t step = kStep) {
  CTirelOutputS record;
  // Fields not set below are zero instead of indeterminate, so equal arguments give equal records.
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = kDayOne + index * step;
  // Two records in three lie a quarter second past the full second, so the nanosecond columns
  // carry values too.
  record.time.tv_nsec = index % 3 == 0 ? 0 : 250000000;
  std::array<double, kResultNodeCount> values{};
  for (int n = 0; n < kResultNodeCount; ++n) {
    const double phase = static_cast<double>(index) * (0.05 + 0.011 * n) + version;
    // The integer division holds a swing for 37 records, and one block in four is big. Node 0 of
    // version 0 swings by 120 for indices 0 to 36, by 15 up to 147, and by 120 again from 148.
    // Adding n makes neighbouring nodes take their big blocks at different times.
    const double swing = (index / 37 + n + version) % 4 == 0 ? 120 : 15;
    values[n] = 420 + swing * std::sin(phase) + 3 * std::sin(static_cast<double>(index) * 1.7);
    // 7 and 97 share no factor, so a node gets one NaN in 97 records in a row, and neighbouring
    // nodes get theirs at different records: node 0 at indices 0 and 97, node 1 at 83.
    if ((index * 7 + n) % 97 == 0) values[n] = kNaN;
  }
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SResultNode& node = kResultNodes[n];
    // The slot counts within the array of the node's family, not over all nodes.
    double* slot = node.family == EResultNodeFamily::kType1   ? &record.sigmaR1[node.slot]
                   : node.family == EResultNodeFamily::kType2 ? &record.sigmaR2[node.slot]
                                                              : &record.sigmaRPipe[node.slot];
    *slot = values[n];
  }
  return record;
}

// The index runs on over the days (day 1 starts at 288), so within one version the waves pass
// midnight without a break and a cycle may start on one day and end on a later one.
inline std::vector<CTirelOutputS> dayRecords(int day, int version = 0) {
  std::vector<CTirelOutputS> records;
  for (int i = 0; i < kRecordsPerDay; ++i) {
    records.push_back(
        wanderingRecord(static_cast<std::int64_t>(day) * kRecordsPerDay + i, version));
  }
  return records;
}

// The separator is the one between the columns of a query's rows, so a time made here reads like
// two selected columns.
inline std::string timeText(const STimeStamp& time) {
  return std::to_string(time.sec) + "|" + std::to_string(time.nsec);
}

// A query's rows as text, doubles with every digit.
inline std::string queryExact(const std::string& path, const std::string& sql) {
  return resultstest::queryText(path, sql, true);
}

// The three tables as text, one line a row, in a fixed order.
inline std::string cycleTables(const std::string& path) {
  // Each ORDER BY repeats the key order of the matching map in countedFromStoredRows; change one
  // alone and equal tables compare as different.
  return queryExact(path,
                    "SELECT node, day, range_bin, mean_bin, count FROM cycle_bins"
                    " ORDER BY node, day, range_bin, mean_bin") +
         "--\n" +
         queryExact(path,
                    "SELECT node, day, range, mean, start_s, start_ns, end_s, end_ns FROM cycles"
                    " ORDER BY node, end_s, end_ns") +
         "--\n" +
         queryExact(path,
                    "SELECT node, day, seq, value, time_s, time_ns, confirmed"
                    " FROM cycle_residue ORDER BY node, day, seq");
}

// Depends on the time zone of the process: kDayOne gives 2024-03-07 in Asia/Kolkata but 2024-03-06
// in UTC.
inline std::string localDay(std::int64_t sec) {
  const std::time_t time = static_cast<std::time_t>(sec);
  std::tm local{};
  localtime_r(&time, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The tables as counting the stored series read back from its first row
// gives them.
inline std::string countedFromStoredRows(const std::string& path) {
  // The settings come from the database itself, so the count follows whatever the writer stored.
  // std::stod stops at the newline that ends the row, and throws if there is no number.
  const SCycleSettings settings{
      std::stod(queryText(path, "SELECT gate FROM cycle_settings")),
      std::stod(queryText(path, "SELECT significant FROM cycle_settings")),
      std::stod(queryText(path, "SELECT bin FROM cycle_settings"))};
  // One counter per node lives through all rows. Starting afresh each day would lose the cycles
  // that span midnight.
  std::vector<CCycleCounter> counters(kResultNodeCount, CCycleCounter(settings.gate));
  std::map<std::tuple<std::string, std::string, long long, long long>, int> bins;
  std::map<std::tuple<std::string, std::int64_t, std::int64_t>, std::string> significant;
  std::map<std::tuple<std::string, std::string>, std::vector<SResiduePoint>> residues;
  const std::vector<SResultRow> rows = readAll(path);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const STimeStamp time{rows[r].sec, rows[r].nsec};
    for (int n = 0; n < kResultNodeCount; ++n) {
      const std::string node(kResultNodes[n].sigmaRName);
      std::vector<SCycle> closed;
      counters[n].add(rows[r].nodes[n].sigmaR, time, closed);
      for (const SCycle& cycle : closed) {
        // A cycle belongs to the local day on which it ends, wherever it started.
        const std::string day = localDay(cycle.end.sec);
        // floor, not a plain cast, so that values below zero go to the lower bin: with a bin of 2,
        // a mean of -0.5 falls in bin -1, where a cast would give 0.
        ++bins[{node, day, static_cast<long long>(std::floor(cycle.range / settings.bin)),
                static_cast<long long>(std::floor(cycle.mean / settings.bin))}];
        // A significant cycle is listed in addition to being counted in its bin, not instead of
        // it.
        if (cycle.range >= settings.significant) {
          significant[{node, cycle.end.sec, cycle.end.nsec}] =
              node + "|" + day + "|" + format("%.17g", cycle.range) + "|" +
              format("%.17g", cycle.mean) + "|" + timeText(cycle.start) + "|" +
              timeText(cycle.end) + "\n";
        }
      }
      // The test for the last row comes first and keeps rows[r + 1] within the vector. The state
      // is copied at the day's last row and the counter goes on unreset, so each residue also
      // carries what earlier days left open.
      const bool dayEnds = r + 1 == rows.size() || localDay(rows[r + 1].sec) != localDay(time.sec);
      if (dayEnds && !counters[n].empty()) {
        residues[{node, localDay(time.sec)}] = counters[n].state();
      }
    }
  }
  std::string text;
  for (const auto& [key, count] : bins) {
    text += std::get<0>(key) + "|" + std::get<1>(key) + "|" + std::to_string(std::get<2>(key)) +
            "|" + std::to_string(std::get<3>(key)) + "|" + std::to_string(count) + "\n";
  }
  text += "--\n";
  for (const auto& [key, line] : significant) text += line;
  text += "--\n";
  for (const auto& [key, state] : residues) {
    for (std::size_t seq = 0; seq < state.size(); ++seq) {
      text += std::get<0>(key) + "|" + std::get<1>(key) + "|" + std::to_string(seq) + "|" +
              format("%.17g", state[seq].point.value) + "|" + timeText(state[seq].point.time) +
              "|" + (state[seq].confirmed ? "1" : "0") + "\n";
    }
  }
  return text;
}

// Commits once per day, in the order given. A failed ASSERT_TRUE returns from this function only;
// the calling test goes on.
inline void storeDays(CResultsWriter& writer, const std::vector<int>& days, int version = 0) {
  std::string error;
  for (int day : days) {
    for (const CTirelOutputS& record : dayRecords(day, version)) {
      ASSERT_TRUE(writer.append(record, error)) << error;
    }
    ASSERT_TRUE(writer.commit(error)) << error;
  }
}

}  // namespace cyclestest
