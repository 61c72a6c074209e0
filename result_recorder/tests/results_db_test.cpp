#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/results_writer.h"
#include "result_recorder/tests/result_records.h"

namespace {

using testsupport::TempDir;
using namespace resultstest;

TEST(ResultsDatabase, StoresEveryValueBitForBitWithNaNAsNull) {
  TempDir dir;
  std::vector<CTirelOutputS> records;
  // makeRecord() picks its awkward double by the second modulo 6, so thirty seconds in a row put
  // each of the six values into every seventh slot five times.
  for (int s = 0; s < 30; ++s) records.push_back(makeRecord(1'700'000'000 + s, s * 1000));
  records.push_back(makeRecord(-5, 999'999'999));  // before the epoch: still a valid key
  store(dir / "r.sqlite", records);

  const std::vector<SResultRow> rows = readAll(dir / "r.sqlite");
  ASSERT_EQ(records.size(), rows.size());
  expectRowMatches(records.back(), rows.front());  // time order, not insertion order
  // The record before the epoch, appended last, is read first, so each of the others sits one
  // place later than it was stored: records[0] is rows[1]. The bound leaves out that last record,
  // which is compared above.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) expectRowMatches(records[i], rows[i + 1]);

  // NaN is SQL NULL under the node's own column name, not a number.
  CTirelOutputS record = makeRecord(10, 0);
  record.sigmaR2[4] = kNaN;  // node 10JEC22SR902
  // 1.5 is exact in binary and short in SQLite's own text, so the query below can compare plain
  // text without exactDoubles.
  record.sigmaB2[4] = 1.5;
  store(dir / "n.sqlite", {record});
  EXPECT_EQ("NULL|1.5|" + std::to_string(record.exceeded2[4]) + "\n",
            queryText(dir / "n.sqlite",
                      "SELECT \"10JEC22SR902\", \"10JEC22SB902\", \"10JEC22SR902_exceeded\" "
                      "FROM results"));
}

TEST(ResultsDatabase, StoredTimeStampIsKeptAndTheLaterRecordKeptApart) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  std::vector<CTirelOutputS> day;
  for (int s = 0; s < 10; ++s) day.push_back(makeRecord(1000 + s, 0));
  store(path, day);
  CTirelOutputS changed = makeRecord(2000, 0);
  // Time is the key, so this record has the values of second 2000 but collides with the stored
  // second 1003.
  changed.time = day[3].time;
  store(path, day);                                // the same day again, in a second run
  // The superseded table now holds 10 records of the repeated day plus this one, 11 in all. Its
  // time 1003 as the latest arrival shows that the order is that of arrival: by time, 1009 would
  // be last.
  store(path, {changed});                          // and one time stamp with other values
  CTirelOutputS sameSecond = makeRecord(1003, 1);  // same second, other nanoseconds: a new row
  store(path, {sameSecond});

  const std::vector<SResultRow> rows = readAll(path);
  // Ten rows of the first run plus sameSecond. The repeated day and the changed record add no rows
  // here.
  ASSERT_EQ(11u, rows.size());
  expectRowMatches(day[3], rows[3]);  // a clock that went back erases nothing
  // 1003 s + 1 ns sorts directly after 1003 s, which moves seconds 1004 to 1009 up to rows 5 to
  // 10; hence day[9] is looked for in rows[10].
  expectRowMatches(sameSecond, rows[4]);
  expectRowMatches(day[9], rows[10]);
  // Every later record is there, in arrival order, the changed one last.
  EXPECT_EQ("11|1003|" + std::to_string(changed.exceeded1[0]) + "\n",
            queryText(path,
                      "SELECT count(*), (SELECT time_s FROM superseded ORDER BY arrival DESC"
                      " LIMIT 1), (SELECT \"10JEC11SR901_exceeded\" FROM superseded ORDER BY"
                      " arrival DESC LIMIT 1) FROM superseded"));
}

TEST(ResultsDatabase, WriterCountsWhatBecameOfEachRecord) {
  TempDir dir;
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(dir / "c.sqlite", error)) << error;
  ASSERT_TRUE(writer.append(makeRecord(1000, 0), error)) << error;
  EXPECT_EQ(ERecordFate::kStored, writer.lastFate());
  // append() returns true for a record that is superseded or rejected as well. Only lastFate()
  // tells the outcomes apart, and it speaks of the latest append, so it is read before the next
  // one.
  ASSERT_TRUE(writer.append(makeRecord(1000, 0), error)) << error;
  EXPECT_EQ(ERecordFate::kSuperseded, writer.lastFate());
  CTirelOutputS bad = makeRecord(1001, 0);
  bad.time.tv_nsec = -5;
  ASSERT_TRUE(writer.append(bad, error)) << error;
  EXPECT_EQ(ERecordFate::kRejected, writer.lastFate());
  EXPECT_EQ("tv_nsec -5 out of range", writer.lastRejection());
  ASSERT_TRUE(writer.append(makeRecord(999, 0), error)) << error;  // stored, time went back
  // Superseded and rejected records count as pending too, since they are written in the same
  // batch.
  EXPECT_EQ(4, writer.pendingRecords());
  ASSERT_TRUE(writer.commit(error)) << error;
  // The fates add up to the four appended records: 2 + 1 + 1. wentBack is no fourth fate but
  // overlaps with stored: second 999 came after 1000 and counts in both, while the repeated 1000
  // does not count as going back.
  const SWriteCounts counts = writer.committedCounts();
  EXPECT_EQ(2, counts.stored);
  EXPECT_EQ(1, counts.superseded);
  EXPECT_EQ(1, counts.rejected);
  EXPECT_EQ(1, counts.wentBack);
}

// Records no program can show as a result are kept apart with their reason
// and bytes, never among the results.
TEST(ResultsDatabase, RecordsThatAreNoResultsAreKeptApart) {
  struct SCase {
    const char* what;
    void (*spoil)(CTirelOutputS&);
    const char* reason;
  };
  // Each case spoils one field of an otherwise good record, so the reason can only come from that
  // field. -62135596801 is one second before 0001-01-01 00:00 UTC, the nearest value below the
  // allowed years. The flags lie in different arrays, which checks that the reason names the right
  // node for each.
  const SCase cases[] = {
      {"negative nsec", [](CTirelOutputS& r) { r.time.tv_nsec = -5; }, "tv_nsec -5 out of range"},
      {"nsec 2e9", [](CTirelOutputS& r) { r.time.tv_nsec = 2000000000; },
       "tv_nsec 2000000000 out of range"},
      {"second 2^62", [](CTirelOutputS& r) { r.time.tv_sec = std::int64_t{1} << 62; },
       "tv_sec 4611686018427387904 outside the years 1-9999"},
      {"year 0", [](CTirelOutputS& r) { r.time.tv_sec = -62135596801; },
       "tv_sec -62135596801 outside the years 1-9999"},
      {"flag 7", [](CTirelOutputS& r) { r.exceeded2[3] = 7; }, "exceeded flag 7 of 10JEC22SR901"},
      {"flag -3", [](CTirelOutputS& r) { r.exceededPipe[1] = -3; },
       "exceeded flag -3 of 10JEF10SR902"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "bad.sqlite";
    CTirelOutputS bad = makeRecord(5000, 0);
    c.spoil(bad);
    // The good neighbour shares the batch with the bad record: the single row read back shows that
    // a rejection neither fails the batch nor reaches the results.
    store(path, {makeRecord(4999, 0), bad});
    EXPECT_EQ(1u, readAll(path).size());
    EXPECT_EQ(std::string(c.reason) + "|456\n",
              queryText(path, "SELECT reason, length(record) FROM rejected"));
  }
  // The last second a record may carry is still a result.
  TempDir dir;
  // 253402214399 is 9999-12-30 23:59:59 UTC, a whole day before year 9999 ends in UTC, and
  // 999999999 is the largest nanosecond part accepted.
  store(dir / "edge.sqlite", {makeRecord(253402214399, 999999999)});
  EXPECT_EQ(1u, readAll(dir / "edge.sqlite").size());
}

// A writer dropped without finish() or suspend() (a caller that failed)
// keeps what it committed and nothing of its open batch.
TEST(ResultsDatabase, BatchIsVisibleOnlyOnceCommittedAndDroppedWithTheWriter) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  std::string error;
  {
    // The inner block ends the writer's life with records 2 and 3 still uncommitted, so the read
    // after it sees what the destructor left behind.
    CResultsWriter writer;
    ASSERT_TRUE(writer.open(path, error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(1, 0), error)) << error;
    ASSERT_TRUE(writer.commit(error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(2, 0), error)) << error;
    ASSERT_TRUE(writer.append(makeRecord(3, 0), error)) << error;
    EXPECT_EQ(2, writer.pendingRecords());
    EXPECT_EQ(1u, readAll(path).size());  // a reader meanwhile sees the committed batch
  }
  EXPECT_EQ(1u, readAll(path).size());
  // SQLite keeps WAL mode in the file itself, so a new read-only connection reports it although
  // the writer is gone.
  EXPECT_EQ("wal\n", queryText(path, "PRAGMA journal_mode"));
  // Other local users may not read the plant's results.
  struct stat status {};
  ASSERT_EQ(0, stat(path.c_str(), &status));
  // The mask 0037 covers write and execute for the group and everything for others. Reading by the
  // group (0040) stays allowed.
  EXPECT_EQ(0u, status.st_mode & 0037);
}

TEST(ResultsDatabase, DaysFollowTheLocalDayOfTheReader) {
  // In a POSIX time zone string the sign counts westwards, so the minus here means east of
  // Greenwich. The zone must be in force before listDays() runs, as the days are cut by the local
  // time of that moment.
  testsupport::ScopedTimeZone zone("UTC-05:30");  // local = UTC + 5:30
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  // 2026-03-01 00:00 local is 2026-02-28 18:30 UTC = 1772303400.
  constexpr std::int64_t kMidnight = 1772303400;
  // Two records before midnight, stored later one first, so that firstSec must be the smallest
  // time and not the first arrival. Then come the first and last second of March 1, and the first
  // second of March 2.
  store(path,
        {makeRecord(kMidnight - 1, 0), makeRecord(kMidnight - 3600, 0), makeRecord(kMidnight, 0),
         makeRecord(kMidnight + 86399, 0), makeRecord(kMidnight + 86400, 5)});

  CResultsReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(path, error)) << error;
  std::vector<SStoredDay> days;
  ASSERT_TRUE(reader.listDays(days, error)) << error;
  ASSERT_EQ(3u, days.size());
  EXPECT_EQ("2026-02-28", days[0].day);
  EXPECT_EQ(kMidnight - 3600, days[0].firstSec);
  EXPECT_EQ(kMidnight - 1, days[0].lastSec);
  EXPECT_EQ(2, days[0].records);
  EXPECT_EQ("2026-03-01", days[1].day);
  EXPECT_EQ(kMidnight + 86399, days[1].lastSec);
  EXPECT_EQ(2, days[1].records);
  EXPECT_EQ("2026-03-02", days[2].day);

  std::vector<std::int64_t> seconds;
  // The range is half open: the record at kMidnight is delivered, the one at kMidnight + 86400
  // belongs to the next day and is not.
  ASSERT_TRUE(reader.forEachRow(
      kMidnight, kMidnight + 86400, [&](const SResultRow& row) { seconds.push_back(row.sec); },
      error));
  EXPECT_EQ((std::vector<std::int64_t>{kMidnight, kMidnight + 86399}), seconds);
}

// Makes a file at path in one of the states that must be refused.
struct SRefusedFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::string message;  // part of the error
};

void makeForeignDatabase(const std::string& path, const std::string& pragmas) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  CSqliteDatabase database(raw);
  std::string error;
  ASSERT_TRUE(execSqlite(raw, pragmas + "; CREATE TABLE t (x)", error)) << error;
}

TEST(ResultsDatabase, RefusesFilesThatAreNotOurDatabaseAndLeavesThemUntouched) {
  const std::vector<SRefusedFile> cases = {
      {"text file", [](const std::string& p) { testsupport::writeFile(p, std::string(5000, 'x')); },
       "file is not a database"},
      {"other program's database",
       [](const std::string& p) { makeForeignDatabase(p, "PRAGMA application_id = 7"); },
       "not a results database (application id 7, expected " +
           std::to_string(kResultsApplicationId) + ")"},
      {"no application id",
       [](const std::string& p) { makeForeignDatabase(p, "PRAGMA user_version = 1"); },
       "not a results database (application id 0"},
      {"newer schema",
       [](const std::string& p) {
         makeForeignDatabase(p, "PRAGMA application_id = " + std::to_string(kResultsApplicationId) +
                                    "; PRAGMA user_version = 5");
       },
       "results database of schema version 5, this program knows version 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "r.sqlite";
    c.make(path);
    const std::string before = testsupport::readFile(path);
    std::string error;
    CResultsWriter writer;
    EXPECT_FALSE(writer.open(path, error));
    EXPECT_NE(std::string::npos, error.find(path + ": ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    CResultsReader reader;
    error.clear();
    EXPECT_FALSE(reader.open(path, error));
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    EXPECT_EQ(before, testsupport::readFile(path));
    EXPECT_FALSE(testsupport::fileExists(path + "-wal"));
  }
}

TEST(ResultsDatabase, RefusesPathsItCannotOpen) {
  TempDir dir;
  std::string error;
  CResultsReader reader;
  EXPECT_FALSE(reader.open(dir / "missing.sqlite", error));
  EXPECT_NE(std::string::npos, error.find(dir / "missing.sqlite: cannot open")) << error;
  EXPECT_FALSE(testsupport::fileExists(dir / "missing.sqlite"));

  CResultsWriter writer;
  error.clear();
  EXPECT_FALSE(writer.open(dir / "no/such/folder.sqlite", error));
  EXPECT_NE(std::string::npos, error.find("cannot open")) << error;

  // A link planted where the database should be would redirect the writes.
  store(dir / "real.sqlite", {makeRecord(1, 0)});
  ASSERT_EQ(0, symlink((dir / "real.sqlite").c_str(), (dir / "link.sqlite").c_str()));
  error.clear();
  EXPECT_FALSE(writer.open(dir / "link.sqlite", error));
  EXPECT_NE(std::string::npos, error.find(dir / "link.sqlite")) << error;

  // After a failed open the reads name the file asked for, not the one the
  // reader had open before.
  ASSERT_TRUE(reader.open(dir / "real.sqlite", error)) << error;
  EXPECT_FALSE(reader.open(dir / "missing.sqlite", error));
  std::vector<SStoredDay> days;
  EXPECT_FALSE(reader.listDays(days, error));
  EXPECT_EQ(dir / "missing.sqlite: the database is not open", error);
}

}  // namespace

namespace {

// Counts the rows with from <= second < to. The count starts at -1 so that a failed read cannot
// pass for an empty range; EXPECT is used because ASSERT cannot leave a function that returns a
// value.
std::int64_t storedIn(const std::string& path, std::int64_t from, std::int64_t to) {
  CResultsReader reader;
  std::string error;
  std::int64_t count = -1;
  EXPECT_TRUE(reader.open(path, error)) << error;
  EXPECT_TRUE(reader.countRows(from, to, count, error)) << error;
  return count;
}

// A replayed day replaces the stored one as the run writes into it: the
// first record of the day empties it in its own batch; a day the run never
// reaches keeps what it had.
TEST(ResultsDatabase, ReplacedRangesAreEmptiedByTheirFirstNewRecord) {
  TempDir dir;
  const std::string path = dir / "r.sqlite";
  std::vector<CTirelOutputS> old;
  // One record an hour for three days, 24 a day. The new records below have other times, so none
  // of them replaces an old one merely by having the same key.
  for (int s = 0; s < 3 * 86400; s += 3600) old.push_back(makeRecord(s, 7));
  store(path, old);
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  // Announces the ranges after open() and before the first append; by itself it removes nothing,
  // as the third day shows. The ranges are given out of order on purpose: each is found by the
  // time of the record, not by its place in the list.
  writer.replaceRanges({{86400, 2 * 86400}, {0, 86400}, {2 * 86400, 3 * 86400}});
  for (int s = 100; s < 86400; s += 7200) ASSERT_TRUE(writer.append(makeRecord(s, 0), error));
  ASSERT_TRUE(writer.commit(error)) << error;
  ASSERT_TRUE(writer.append(makeRecord(86400 + 5, 0), error));  // one record of day 2
  // Emptying the day again for this record would leave 1 row below, and never emptying it would
  // leave 26; the expected 2 rules out both.
  ASSERT_TRUE(writer.append(makeRecord(86400 + 6, 0), error));  // not a second removal
  ASSERT_TRUE(writer.commit(error)) << error;
  // Seconds 100, 7300 and so on up to 79300 make 12 records; had the old rows stayed, there would
  // be 36.
  EXPECT_EQ(storedIn(path, 0, 86400), 12);  // only the new ones
  EXPECT_EQ(storedIn(path, 86400, 2 * 86400), 2);
  EXPECT_EQ(storedIn(path, 2 * 86400, 3 * 86400), 24);  // never reached: kept
}

// What --replace must never empty: a file the writer refuses keeps every row.
TEST(ResultsDatabase, RefusedFilesLoseNothingToAReplacement) {
  // The makers also get the directory, because the link cases need a second file for the path to
  // point at.
  const std::vector<std::pair<const char*, std::function<void(const std::string&, TempDir&)>>>
      cases = {
          {"link to another program's results table",
           [](const std::string& p, TempDir& dir) {
             // This table has the name ours has and a row at second 5, inside the range replaced
             // below, so a removal that reached it would change the file.
             makeForeignDatabase(dir / "other.sqlite",
                                 "PRAGMA application_id = 7; CREATE TABLE results (time_s); "
                                 "INSERT INTO results VALUES (5)");
             ASSERT_EQ(0, symlink((dir / "other.sqlite").c_str(), p.c_str()));
           }},
          {"hard link to our own database",
           [](const std::string& p, TempDir& dir) {
             store(dir / "own.sqlite", {makeRecord(5, 0)});
             // A hard link is a regular file with the content of our own database, so neither a
             // check for symbolic links nor one of the application id would turn it away.
             ASSERT_EQ(0, link((dir / "own.sqlite").c_str(), p.c_str()));
           }},
          {"newer version",
           [](const std::string& p, TempDir&) {
             makeForeignDatabase(
                 p, "PRAGMA application_id = " + std::to_string(kResultsApplicationId) +
                        "; PRAGMA user_version = " + std::to_string(kResultsSchemaVersion + 1) +
                        "; CREATE TABLE results (time_s); "
                        "INSERT INTO results VALUES (5)");
           }},
      };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string path = dir / "r.sqlite";
    make(path, dir);
    // Reading through the path follows a link, so the bytes compared are those of the file it
    // leads to.
    const std::string before = testsupport::readFile(path);
    CResultsWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open(path, error));
    // Asking for a replacement after a failed open must have no effect: the append at second 5,
    // which would empty the range in an open database, fails instead.
    writer.replaceRanges({{0, 86400}});
    EXPECT_FALSE(writer.append(makeRecord(5, 0), error));
    EXPECT_EQ(before, testsupport::readFile(path));
  }
}

}  // namespace
