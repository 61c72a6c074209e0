// The live view's watcher against a database whose newest records are
// deleted or written again while it watches (a stored span replaced): the
// snapshot follows what the database holds, never a row that is gone. And,
// with a clock and a database of the tests' own, against clocks that step,
// records stored out of time order and files that change under it: the page
// says live exactly while records arrive, and shows the one stored last.
#include "stress_view/database_watcher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "common/testing/scoped_time_zone.h"
#include "result_recorder/results_schema.h"
#include "stress_view/now_page.h"
#include "stress_view/tests/fake_watched_database.h"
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

constexpr double kStaleAfter = 10;
constexpr std::int64_t kYear = 365 * 86400;

std::string renderedPage(const CDatabaseWatcher& watcher, const CFakeClock& clock) {
  return renderNowFragment(watcher.snapshot(),
                           SNowContext{clock.wallNow(), clock.steadyNow(), kStaleAfter, 558});
}

// The page's banner state (live, stale, ...) as rendered now.
std::string bannerState(const CDatabaseWatcher& watcher, const CFakeClock& clock) {
  const std::string page = renderedPage(watcher, clock);
  const std::string key = "id=\"banner\" data-state=\"";
  const std::size_t at = page.find(key);
  if (at == std::string::npos) return "(no banner)";
  const std::size_t from = at + key.size();
  return page.substr(from, page.find('"', from) - from);
}

// A plant storing one record a second in step with the wall clock, watched
// from its first record on.
struct SWatchedPlant {
  CFakeClock clock{static_cast<double>(kStart)};
  CFakeDatabase database;
  CDatabaseWatcher watcher{database, clock};
  std::int64_t next = kStart;

  // n more seconds, a record each, the watcher looking after every one.
  void run(int n) {
    for (int i = 0; i < n; ++i) {
      database.store({next++});
      clock.pass(0.2);
      watcher.readChanges();
      clock.pass(0.8);
    }
  }
  // Time passes without records.
  void idle(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.pass(1);
      watcher.readChanges();
    }
  }
};

TEST(DatabaseWatcherClock, AgesFollowTheSteadyClockWhateverTheWallClockDoes) {
  struct SCase {
    const char* what;
    int recordsAfterStep;  // seconds of records after the wall clock stepped
    int idleBefore;        // seconds without records before the step
    double step;           // of the wall clock
    const char* banner;
  };
  for (const SCase& c : {
           // A dead feed: NTP sets the clock back a minute; the feed stays dead.
           SCase{"a step back after the feed died", 0, 30, -60, "stale"},
           SCase{"a step back of an hour after the feed died", 0, 15, -3600, "stale"},
           // A live feed whose wall clock is set forward: still live.
           SCase{"a step forward while records arrive", 0, 0, 3600, "live"},
           SCase{"a step forward, records go on", 5, 0, 3600, "live"},
           SCase{"a step back, records go on", 5, 0, -3600, "live"},
       }) {
    SWatchedPlant plant;
    plant.run(20);
    ASSERT_EQ(bannerState(plant.watcher, plant.clock), "live") << c.what;
    plant.idle(c.idleBefore);
    plant.clock.stepWall(c.step);
    plant.watcher.readChanges();
    plant.run(c.recordsAfterStep);
    EXPECT_EQ(bannerState(plant.watcher, plant.clock), c.banner) << c.what;
    EXPECT_EQ(plant.watcher.snapshot().newest.sec, plant.next - 1) << c.what;
  }
}

TEST(DatabaseWatcherOrder, ShowsTheRecordStoredLastAndNamesALaterOne) {
  // The first record's offset from the next second, then records a second
  // apart from where the plant's clock then is.
  auto offsets = [](std::int64_t first, std::int64_t restFrom) {
    std::vector<std::int64_t> all{first};
    for (std::int64_t i = 0; i < 15; ++i) all.push_back(restFrom + i);
    return all;
  };
  struct SCase {
    const char* what;
    std::vector<std::int64_t> offsets;  // of the records stored after 100 s, from the next second
    const char* order;                  // data-order of the page's notice
    std::int64_t later;                 // offset of the later record named, from kStart
  };
  for (const SCase& c : {
           // The plant's clock goes back ten minutes and runs on from there.
           SCase{"the plant clock steps back", offsets(-600, -599), "older", 99},
           // One record stamped a year ahead, then records as before: the
           // view must not freeze on it.
           SCase{"a record from the future, then normal ones", offsets(kYear, 0), "future",
                 100 + kYear},
       }) {
    SWatchedPlant plant;
    plant.run(100);
    const std::int64_t base = plant.next;
    for (std::int64_t offset : c.offsets) {
      plant.database.store({base + offset});
      plant.clock.pass(0.3);
      plant.watcher.readChanges();
      plant.clock.pass(0.7);
    }
    const SLiveSnapshot& snapshot = plant.watcher.snapshot();
    const std::int64_t shown = base + c.offsets.back();
    EXPECT_EQ(snapshot.newest.sec, shown) << c.what;
    EXPECT_EQ(snapshot.newest.nodes[3].sigmaR, fakeSigmaR(3, shown)) << c.what;
    ASSERT_FALSE(snapshot.windowTimes.empty()) << c.what;
    EXPECT_EQ(snapshot.windowTimes.back(), static_cast<double>(shown)) << c.what;
    EXPECT_EQ(bannerState(plant.watcher, plant.clock), "live") << c.what;
    EXPECT_TRUE(snapshot.newerStored) << c.what;
    EXPECT_EQ(snapshot.newerStoredTime, static_cast<double>(kStart + c.later)) << c.what;
    const std::string page = renderedPage(plant.watcher, plant.clock);
    EXPECT_NE(page.find("data-order=\"" + std::string(c.order) + "\""), std::string::npos)
        << c.what;
    // Records stop: the page says so, in storing order too.
    plant.idle(20);
    EXPECT_EQ(bannerState(plant.watcher, plant.clock), "stale") << c.what;
  }
}

TEST(DatabaseWatcherFile, FollowsDeletedRowsReplacedFilesAndReopenings) {
  struct SCase {
    const char* what;
    std::function<void(SWatchedPlant&)> change;
    std::int64_t newest;  // offset from kStart of the record then shown
    const char* banner;   // right after the change
  };
  for (const SCase& c : std::vector<SCase>{
           // Deleted by hand: no batch arrived, so no record did.
           {"the newest rows deleted",
            [](SWatchedPlant& plant) {
              plant.idle(5);
              plant.database.eraseFrom(kStart + 50);
            },
            49, "live"},
           {"the newest rows deleted, then quiet",
            [](SWatchedPlant& plant) {
              plant.database.eraseFrom(kStart + 50);
              plant.idle(20);
            },
            49, "stale"},
           {"the recorder stops: a batch that only ends events",
            [](SWatchedPlant& plant) {
              plant.idle(15);
              plant.database.commitNothingStored();
            },
            99, "stale"},
           // Another file renamed over it, counting more batches than the
           // first: its records were not seen arriving, and are an hour old.
           {"a replaced file with older records",
            [](SWatchedPlant& plant) {
              plant.database.replaceFile(1000);
              plant.database.storeRange(kStart - 3700, kStart - 3600);
            },
            -3601, "stale"},
           // The log copied into the main file: the file is opened again;
           // the record shown arrived when it did, not when its stamp says
           // (the plant's clock is an hour behind the view's).
           {"a quiet reopening, plant clock behind",
            [](SWatchedPlant& plant) {
              plant.clock.stepWall(3600);
              plant.run(3);
              plant.database.checkpoint();
            },
            102, "live"},
           {"a quiet reopening with a batch stored meanwhile",
            [](SWatchedPlant& plant) {
              plant.clock.stepWall(3600);
              plant.idle(8);
              plant.database.checkpoint();
              plant.database.store({plant.next++});
            },
            100, "live"},
           {"a quiet reopening after the feed died",
            [](SWatchedPlant& plant) {
              plant.idle(20);
              plant.clock.stepWall(-3600);
              plant.database.checkpoint();
            },
            99, "stale"},
       }) {
    SWatchedPlant plant;
    plant.run(100);
    c.change(plant);
    plant.watcher.readChanges();
    const SLiveSnapshot& snapshot = plant.watcher.snapshot();
    EXPECT_EQ(snapshot.database, EDatabaseState::kOpen)
        << c.what << ": " << snapshot.databaseMessage;
    ASSERT_TRUE(snapshot.hasRecord) << c.what;
    EXPECT_EQ(snapshot.newest.sec, kStart + c.newest) << c.what;
    EXPECT_EQ(snapshot.windowTimes.back(), static_cast<double>(kStart + c.newest)) << c.what;
    EXPECT_FALSE(snapshot.newerStored) << c.what;
    EXPECT_EQ(bannerState(plant.watcher, plant.clock), c.banner) << c.what;
  }
}

// The same through the real file and the writer's record of arrivals: a
// record from the future, then records as before.
// The record shown deleted in the same look as a later one arrives: the
// window is read anew, never carried on from a row that is gone.
TEST(DatabaseWatcherFile, ReadsTheWindowAnewWhenTheRecordShownWentAsALaterCame) {
  SWatchedPlant plant;
  plant.run(100);
  plant.database.eraseFrom(kStart + 99);
  plant.database.store({plant.next++});
  plant.watcher.readChanges();
  const SLiveSnapshot& snapshot = plant.watcher.snapshot();
  ASSERT_TRUE(snapshot.hasRecord);
  EXPECT_EQ(snapshot.newest.sec, kStart + 100);
  ASSERT_GE(snapshot.windowTimes.size(), 2u);
  EXPECT_EQ(snapshot.windowTimes.back(), static_cast<double>(kStart + 100));
  EXPECT_EQ(snapshot.windowTimes[snapshot.windowTimes.size() - 2],
            static_cast<double>(kStart + 98));
}

TEST(DatabaseWatcherOrder, FollowsTheWritersStoringOrderInARealFile) {
  testsupport::ScopedTimeZone zone("America/Santiago");
  TempDir dir;
  const std::string path = dir / "r.db";
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  appendRecords(writer, kStart, kStart + 10);
  CResultsFile file(path);
  CFakeClock clock(static_cast<double>(kStart + 10));
  CDatabaseWatcher watcher(file, clock);
  watcher.readChanges();
  ASSERT_EQ(watcher.snapshot().newest.sec, kStart + 9) << watcher.snapshot().databaseMessage;
  appendRecords(writer, kStart + kYear, kStart + kYear + 1);
  clock.pass(1);
  watcher.readChanges();
  EXPECT_EQ(watcher.snapshot().newest.sec, kStart + kYear);
  for (std::int64_t s = kStart + 10; s < kStart + 25; ++s) {
    appendRecords(writer, s, s + 1);
    clock.pass(1);
    watcher.readChanges();
  }
  const SLiveSnapshot& snapshot = watcher.snapshot();
  EXPECT_EQ(snapshot.newest.sec, kStart + 24);
  EXPECT_EQ(snapshot.newest.nodes[0].sigmaR, ordinaryValue(0, kStart + 24));
  EXPECT_EQ(snapshot.windowTimes.size(), 25u);
  EXPECT_TRUE(snapshot.newerStored);
  EXPECT_EQ(snapshot.newerStoredTime, static_cast<double>(kStart + kYear));
  EXPECT_EQ(bannerState(watcher, clock), "live");
  const std::string json =
      renderNowJson(snapshot, SNowContext{clock.wallNow(), clock.steadyNow(), kStaleAfter, 558});
  EXPECT_NE(json.find("\"newer_stored\":{\"time\":" + std::to_string(kStart + kYear)),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"future\":true"), std::string::npos) << json;
  // The recorder stops: its last batch ends the events and stores nothing.
  ASSERT_TRUE(writer.finish(error)) << error;
  clock.pass(kStaleAfter + 1);
  watcher.readChanges();
  EXPECT_EQ(bannerState(watcher, clock), "stale");
}

// A file of an older version keeps no record of arrivals: the newest record
// stands for the one stored last, and a newer one for an arrival.
TEST(DatabaseWatcherFile, WithoutARecordOfArrivalsANewerRecordIsAnArrival) {
  SWatchedPlant plant;
  plant.database.keepNoArrivals();
  plant.run(30);
  EXPECT_EQ(bannerState(plant.watcher, plant.clock), "live");
  plant.clock.stepWall(-600);
  plant.idle(15);
  EXPECT_EQ(bannerState(plant.watcher, plant.clock), "stale");
  plant.run(1);
  EXPECT_EQ(bannerState(plant.watcher, plant.clock), "live");
  EXPECT_EQ(plant.watcher.snapshot().newest.sec, kStart + 30);
}

// Thousands of events in a day: the fragment pushed every second carries the
// newest kPushedEvents and says where the rest are.
TEST(DatabaseWatcherEvents, ThePageCarriesTheNewestEventsOfTheDayOnly) {
  testsupport::ScopedTimeZone zone("Europe/Berlin");
  for (const std::size_t count :
       {std::size_t{3}, kPushedEvents, kPushedEvents + 1, std::size_t{5000}}) {
    SWatchedPlant plant;
    std::vector<SLimitEvent> events;
    for (std::size_t i = 0; i < count; ++i) {
      SLimitEvent event;
      event.id = static_cast<std::int64_t>(i) + 1;
      event.node = static_cast<int>(i % kResultNodeCount);
      event.start = STimeStamp{kStart - 80000 + static_cast<std::int64_t>(i) * 10, 0};
      event.end = STimeStamp{event.start.sec + 5, 0};
      event.endedBy = EEventEnd::kBackUnder;
      event.peak = 600;
      event.peakTime = event.start;
      event.records = 5;
      event.lastOver = event.end;
      events.push_back(event);
    }
    plant.database.setEvents(events);
    plant.run(2);
    const std::string page = renderedPage(plant.watcher, plant.clock);
    std::size_t rows = 0;
    for (std::size_t at = page.find("class=\"day-event"); at != std::string::npos;
         at = page.find("class=\"day-event", at + 1)) {
      ++rows;
    }
    EXPECT_EQ(rows, std::min(count, kPushedEvents)) << count;
    // The newest is listed first; the oldest only when all fit.
    EXPECT_NE(page.find("data-id=\"" + std::to_string(count) + "\""), std::string::npos) << count;
    EXPECT_EQ(page.find("data-id=\"1\"") != std::string::npos, count <= kPushedEvents) << count;
    const bool named = page.find("/api/events?day=2023-11-14") != std::string::npos;
    EXPECT_EQ(named, count > kPushedEvents) << count;
  }
}

}  // namespace
