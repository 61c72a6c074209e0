// Test support of the re-analysis: recordings made by make_recording and
// edited the way recorders fail, runs of stress_reanalyze, and the outputs
// (protocol files, stored rows) read back for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "common/testing/process_runner.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/tests/result_records.h"

namespace reanalyzetest {

using testsupport::ChildProcess;

inline void makeRecording(const std::string& folder, const std::vector<std::string>& flags) {
  std::vector<std::string> argv = {MAKE_RECORDING_BIN, "--out", folder};
  argv.insert(argv.end(), flags.begin(), flags.end());
  ChildProcess make(argv);
  ASSERT_TRUE(make.wait(std::chrono::seconds(120)));
  ASSERT_EQ(0, make.exitCode()) << make.errors();
}

// Runs stress_reanalyze to its end in the zone, with further environment
// entries (the test build's faults among them); returns the exit status,
// output in *log.
inline int reanalyze(const std::vector<std::string>& args, const std::string& zone,
                     std::string* log = nullptr, const std::vector<std::string>& environment = {}) {
  std::vector<std::string> argv = {STRESS_REANALYZE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess::Options options;
  options.environment = {"TZ=" + zone};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  ChildProcess run(argv, options);
  EXPECT_TRUE(run.wait(std::chrono::seconds(300)));
  if (log != nullptr) *log = run.output() + run.errors();
  return run.exitCode();
}

// Six recorded days from 2024-03-07 at a 20 s step and the outputs of one
// uninterrupted run of them with two workers, made once per test suite in
// the zone the suite's SetUpTestSuite names.
class SixRecordedDays : public ::testing::Test {
 protected:
  static void makeRecordingAndReference(const std::string& zone) {
    recording_ = std::make_unique<testsupport::TempDir>();
    reference_ = std::make_unique<testsupport::TempDir>();
    makeRecording(recording_->path(), {"--days", "6", "--step", "20", "--start", "2024-03-07"});
    std::string log;
    ASSERT_EQ(0, reanalyze({recording_->path(), reference_->path(), "-j", "2"}, zone, &log)) << log;
  }
  static void TearDownTestSuite() {
    recording_.reset();
    reference_.reset();
  }
  inline static std::unique_ptr<testsupport::TempDir> recording_;
  inline static std::unique_ptr<testsupport::TempDir> reference_;
};

// Every protocol under folder: relative path -> content.
inline std::map<std::string, std::string> protocols(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file() && path.size() > 4 && path.ends_with(".trl")) {
      found[path.substr(folder.size())] = testsupport::readFile(path);
    }
  }
  return found;
}

inline std::vector<SResultRow> storedRows(const std::string& path) {
  return resultstest::readAll(path);
}

// The rows of a table of the database (-1 when it cannot be read).
inline std::int64_t countRows(const std::string& path, const std::string& table) {
  const std::string text = resultstest::queryText(path, "SELECT count(*) FROM " + table);
  return text.empty() || text.rfind("error", 0) == 0 ? -1 : std::stoll(text);
}

// The event log as text, one line per event (its id left out), by start.
inline std::vector<std::string> storedEvents(const std::string& path) {
  std::vector<std::string> events;
  sqlite3* database = nullptr;
  if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(database);
    ADD_FAILURE() << "cannot open " << path;
    return events;
  }
  sqlite3_stmt* select = nullptr;
  const char* sql = "SELECT * FROM events ORDER BY start_s, start_ns, node, kind";
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(database, sql, -1, &select, nullptr))
      << sqlite3_errmsg(database);
  while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
    std::string line;
    for (int column = 1; column < sqlite3_column_count(select); ++column) {
      const unsigned char* text = sqlite3_column_text(select, column);
      line += std::string(sqlite3_column_name(select, column)) + "=" +
              (text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") + " ";
    }
    events.push_back(line);
  }
  sqlite3_finalize(select);
  sqlite3_close(database);
  return events;
}

inline bool sameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Rows equal value for value; the first difference is named.
inline void expectSameRows(const std::vector<SResultRow>& want,
                           const std::vector<SResultRow>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(want[i].sec, got[i].sec) << "row " << i;
    ASSERT_EQ(want[i].nsec, got[i].nsec) << "row " << i;
    for (std::size_t n = 0; n < want[i].nodes.size(); ++n) {
      ASSERT_TRUE(sameValue(want[i].nodes[n].sigmaB, got[i].nodes[n].sigmaB)) << "row " << i;
      ASSERT_TRUE(sameValue(want[i].nodes[n].sigmaR, got[i].nodes[n].sigmaR)) << "row " << i;
      ASSERT_EQ(want[i].nodes[n].exceeded, got[i].nodes[n].exceeded) << "row " << i;
    }
  }
}

// A recorded file as its lines, and back.
inline std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = testsupport::readFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}
inline void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  testsupport::writeFile(path, text);
}
// Line indexes of the block headers (lines without ';').
inline std::vector<std::size_t> headerLines(const std::vector<std::string>& lines) {
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(';') == std::string::npos) headers.push_back(i);
  }
  return headers;
}

// The recorder's failures on one recording: a T block lost mid-file (M and T
// out of step), the M file of the first day cut right after a header that
// follows a block with a missing line (the pending block carries into the
// next file), and the second day missing.
inline void damageRecording(const std::string& folder) {
  const std::string day1M = folder + "/qbx1_2024_03_07M.stress";
  const std::string day1T = folder + "/qbx1_2024_03_07T.stress";
  std::vector<std::string> t = fileLines(day1T);
  std::vector<std::size_t> headers = headerLines(t);
  const std::size_t lost = headers.size() / 3;
  t.erase(t.begin() + static_cast<long>(headers[lost]),
          t.begin() + static_cast<long>(headers[lost + 1]));
  writeLines(day1T, t);

  std::vector<std::string> m = fileLines(day1M);
  headers = headerLines(m);
  const std::size_t last = headers.back();
  m.resize(last + 1);                                // the last block: a bare header
  m.erase(m.begin() + static_cast<long>(last) - 1);  // the block before lacks a line
  writeLines(day1M, m);

  std::filesystem::remove(folder + "/qbx1_2024_03_08M.stress");
  std::filesystem::remove(folder + "/qbx1_2024_03_08T.stress");
}

// The damage above on a recording of four days, whose second and third days'
// files are there and empty: what the first day's cut file leaves pending
// passes through both into the fourth. A worker that read only the file
// before its day from a fresh reader would start the fourth day from nothing
// pending; the run must hand it the carry, or redo the day.
inline void damageRecordingKeepEmptyDays(const std::string& folder) {
  damageRecording(folder);
  for (const char* day : {"08", "09"}) {
    testsupport::writeFile(folder + "/qbx1_2024_03_" + day + "M.stress", "");
    testsupport::writeFile(folder + "/qbx1_2024_03_" + day + "T.stress", "");
  }
}

}  // namespace reanalyzetest
