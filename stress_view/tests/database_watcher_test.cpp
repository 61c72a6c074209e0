// The live view's watcher against a database whose newest records are
// deleted or written again while it watches (a stored span replaced): the
// snapshot follows what the database holds, never a row that is gone.
#include "stress_view/database_watcher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_schema.h"
#include "stress_view/tests/view_fixture.h"

namespace {

using testsupport::TempDir;
using namespace viewtest;

constexpr std::int64_t kStart = 1700000000;

void execute(const std::string& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(raw);
  sqlite3_close(raw);
}

TEST(DatabaseWatcher, FollowsNewestRecordsDeletedOrWrittenAgain) {
  testsupport::ScopedTimeZone zone("UTC");
  struct SCase {
    const char* what;
    std::string sql;
    std::int64_t newest;
    double sigmaR0;  // of the newest record, node 0
  };
  const std::string node0 = "\"" + sigmaRColumn(0) + "\"";
  for (const SCase& c : std::vector<SCase>{
           {"the newest half deleted",
            "DELETE FROM results WHERE time_s >= " + std::to_string(kStart + 50), kStart + 49,
            ordinaryValue(0, kStart + 49)},
           {"the newest written again",
            "UPDATE results SET " + node0 +
                " = 123.5 WHERE time_s = " + std::to_string(kStart + 99),
            kStart + 99, 123.5},
           {"every record deleted", "DELETE FROM results", -1, 0},
       }) {
    TempDir dir;
    const std::string path = dir / "r.db";
    // The recorder stays open, as while the view watches a running plant.
    CResultsWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    appendRecords(writer, kStart, kStart + 100);
    CResultsFile file(path);
    CSystemClock clock;
    CDatabaseWatcher watcher(file, clock);
    watcher.readChanges();
    ASSERT_TRUE(watcher.snapshot().hasRecord) << watcher.snapshot().databaseMessage;
    ASSERT_EQ(watcher.snapshot().newest.sec, kStart + 99);

    execute(path, c.sql);
    watcher.readChanges();
    const SLiveSnapshot& snapshot = watcher.snapshot();
    EXPECT_EQ(snapshot.database, EDatabaseState::kOpen) << c.what;
    if (c.newest < 0) {
      EXPECT_FALSE(snapshot.hasRecord) << c.what;
      EXPECT_TRUE(snapshot.windowTimes.empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(snapshot.hasRecord) << c.what;
    EXPECT_EQ(snapshot.newest.sec, c.newest) << c.what;
    EXPECT_EQ(snapshot.newest.nodes[0].sigmaR, c.sigmaR0) << c.what;
    EXPECT_EQ(snapshot.windowTimes.back(), static_cast<double>(c.newest)) << c.what;
    EXPECT_EQ(snapshot.windowSigmaR[0].back(), c.sigmaR0) << c.what;
  }
}

}  // namespace
