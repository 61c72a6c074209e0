// stress_view as a process, over HTTP: every endpoint's happy path, bad
// parameters, unknown paths, foreign Host headers, oversized headers, many
// stream clients at once, and a database that is missing, appears, is
// replaced or is of a newer version while the view runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/file_descriptor.h"
#include "common/testing/scoped_time_zone.h"
#include "stress_view/tests/view_fixture.h"

namespace {

using testsupport::TempDir;
using testsupport::waitUntil;
using namespace viewtest;

constexpr std::int64_t kStart = 1700000000;  // 2023-11-14 22:13:20 UTC
const std::string kFrom = std::to_string(kStart);
// The records stop one second short of this: SetUp writes one a second from kStart up to, but not
// including, kStart + 600. The newest is therefore kStart + 599, 22:23:19, and a series over the
// whole span counts 600.
const std::string kTo = std::to_string(kStart + 600);

// Status and text are checked separately, so a row pins the reason for a refusal and not just its
// number.
struct SCase {
  std::string path;
  int status;
  std::string contains;  // in the body
};

// Each test gets its own directory, database and view process. The writer stays open beside the
// view, so a test can append records, or finish the data, while the view reads the same file.
class ViewHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Node 0 is over the limit for the last minute of the ten, and still
    // is: the writer stays open, so its event is active.
    writeRecords(dir_ / "r.db", kStart, kStart + 540);
    std::string error;
    ASSERT_TRUE(writer_.open(dir_ / "r.db", error)) << error;
    // The trailing list names the nodes that are over the limit in these records; calls without it
    // write records under the limit. The stretch starts at kStart + 540, which is the 22:22:20 the
    // tests look for.
    appendRecords(writer_, kStart + 540, kStart + 600, {0});
    view_ = std::make_unique<RunningView>(dir_ / "r.db");
    // A port above 0 means the view came up. If it did not, this fatal failure keeps GoogleTest
    // from running the test body, and the child's own output says why.
    ASSERT_GT(view_->port(), 0) << view_->process().output() << view_->process().errors();
  }
  // The expected texts hold local times, so the zone has to be fixed before the view process
  // starts. Members are destroyed in reverse order: the view goes first, then the writer, and the
  // directory only after both.
  testsupport::ScopedTimeZone zone_{"UTC"};
  TempDir dir_;
  CResultsWriter writer_;
  std::unique_ptr<RunningView> view_;
};

// Several rows ask for the same path to check different parts of one answer. The running event's
// length is its newest record minus its first, 1700000599 - 1700000540 = 59, which the pages show
// as 0:00:59 and the API as duration_s 59.
TEST_F(ViewHttp, AnswersEachPathAsItShould) {
  // A complete and valid query. Rows that append one more parameter to it can fail only because of
  // that parameter.
  const std::string series = "/api/series?node=10JEC11SR901&from=" + kFrom + "&to=" + kTo;
  // The number rows sit at the edges. 99999999999999999999 does not fit in 64 bits and is refused
  // as a number. The lowest and highest 64-bit values can be read, but their difference overflows
  // a signed 64-bit integer, and the answer still has to be "at most".
  const std::vector<SCase> cases = {
      {"/", 200, "data-node=\"10JEC11SR901\" data-sigma-r=\"60"},
      {"/", 200, "OVER since 22:22:20, peak 609.0"},
      // The running event: from its first record to its last one so far.
      {"/", 200,
       "<tr class=\"active-event\" data-node=\"10JEC11SR901\" data-id=\"1\"><td "
       "class=\"name\">10JEC11SR901</td><td>2023-11-14 22:22:20</td><td>0:00:59</td>"},
      {"/", 200, "<tr class=\"day-event active\" data-node=\"10JEC11SR901\""},
      {"/api/events?day=2023-11-14", 200,
       "{\"id\":1,\"kind\":\"over_limit\",\"node\":\"10JEC11SR901\",\"start\":1700000540,"
       "\"end\":null,\"ended_by\":null,\"active\":true,\"duration_s\":59,\"peak\":609,"},
      {"/api/events", 200, "\"day\":\"2023-11-14\""},
      {"/api/events?day=2023-11-13", 200, "\"events\":[]"},
      {"/view.js", 200, "EventSource"},
      {"/view.css", 200, ".banner"},
      {"/api/now", 200, "\"database\":\"open\""},
      {"/api/now", 200, "\"local_time\":\"2023-11-14 22:23:19\""},
      {series + "&width=10", 200, "\"records\":600"},
      {series, 200, "\"width\":480"},
      {"/api/series?node=10JEC11SB901&from=" + kFrom + "&to=" + kTo, 200, "\"SigmaB\""},
      {"/day/2023-11-14", 200, "SigmaR of the reported nodes on 2023-11-14"},
      {"/day/2023-11-14", 200, "<a href=\"/\">now</a>"},
      // The day page's stretches are the event log's: this one runs on.
      {"/day/2023-11-14", 200, "<td>22:22:20</td><td>still over</td><td>0:00:59</td>"},
      // Bad parameters: 400 with a reason.
      {"/?refresh=1", 400, "unknown parameter"},
      {"/api/now?x=1", 400, "unknown parameter"},
      {"/api/series?node=10JEC11SR901&from=" + kFrom, 400, "required"},
      {"/api/series?node=10JEC99SR901&from=" + kFrom + "&to=" + kTo, 400, "unknown node"},
      {"/api/series?node=10jec11sr901&from=" + kFrom + "&to=" + kTo, 400, "unknown node"},
      {"/api/series?node=10JEC11SR901%27--&from=" + kFrom + "&to=" + kTo, 400, "unknown node"},
      {"/api/series?node=10JEC11SR901&from=+" + kFrom + "&to=" + kTo, 400, "whole epoch"},
      {"/api/series?node=10JEC11SR901&from=1e9&to=" + kTo, 400, "whole epoch"},
      {"/api/series?node=10JEC11SR901&from=" + kFrom + "&to=99999999999999999999", 400,
       "whole epoch"},
      {"/api/series?node=10JEC11SR901&from=" + kTo + "&to=" + kFrom, 400, "after from"},
      {"/api/series?node=10JEC11SR901&from=0&to=" + kTo, 400, "at most"},
      {"/api/series?node=10JEC11SR901&from=-9223372036854775808&to=9223372036854775807", 400,
       "at most"},
      {series + "&width=0", 400, "width"},
      {series + "&width=4001", 400, "width"},
      {series + "&width=12px", 400, "width"},
      {series + "&node=10JEC11SR902", 400, "twice"},
      {series + "&limit=1", 400, "unknown parameter"},
      {"/api/events?day=2023-02-30", 400, "YYYY-MM-DD"},
      {"/api/events?day=2023-11-14&node=x", 400, "unknown parameter"},
      {"/day/2023-13-01", 400, "not a day"},
      {"/day/20231114", 400, "not a day"},
      {"/day/2023-11-14?x=1", 400, "unknown parameter"},
      {"/day/2023-11-15", 404, "no records of 2023-11-15"},
      // Unknown paths, and no file from disk by any spelling.
      {"/nothing", 404, "not found"},
      {"/api", 404, "not found"},
      {"/day/2023-11-14/x", 404, "not found"},
      {"/../../etc/passwd", 404, ""},
      {"/day/..%2f..%2fetc%2fpasswd", 404, "not found"},
      {"/r.db", 404, "not found"},
  };
  // The checks are EXPECT and not ASSERT, so one failing row does not hide the rows after it.
  for (const SCase& c : cases) {
    const SReply reply = get(view_->port(), c.path);
    EXPECT_EQ(reply.status, c.status) << c.path << ": " << reply.body;
    EXPECT_NE(reply.body.find(c.contains), std::string::npos) << c.path << ": " << reply.body;
    // Both headers are checked on each row, so the 400 and 404 answers must carry them as well as
    // the pages.
    EXPECT_NE(reply.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos)
        << c.path;
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff") << c.path;
  }
  // Day pages carry their style inline and may run no script at all.
  EXPECT_EQ(get(view_->port(), "/day/2023-11-14").header("Content-Security-Policy").find("script"),
            std::string::npos);
}

TEST_F(ViewHttp, ShowsTheRunningEventAndThenHowItEnded) {
  // Each call fetches the events anew, so the text printed by a failed check comes from a later
  // request than the one that failed.
  auto events = [&] { return get(view_->port(), "/api/events?day=2023-11-14").body; };
  ASSERT_NE(events().find("\"active\":true"), std::string::npos) << events();
  // Back under the limit at 22:23:20: the event lasted to that record.
  appendRecords(writer_, kStart + 600, kStart + 610);
  // The first record under the limit ends the event: 1700000600 - 1700000540 gives duration_s 60,
  // one more than while it was running.
  ASSERT_TRUE(waitUntil([&] { return events().find("back_under") != std::string::npos; }))
      << events();
  EXPECT_NE(events().find("\"end\":1700000600,\"ended_by\":\"back_under\",\"active\":false,"
                          "\"duration_s\":60,"),
            std::string::npos)
      << events();
  // The page follows at its next look at the database.
  std::string page;
  // The body that passed the wait is kept in page, so the checks below read that same answer and
  // not a later one.
  ASSERT_TRUE(waitUntil([&] {
    page = get(view_->port(), "/").body;
    return page.find("data-end=\"back_under\"") != std::string::npos;
  }));
  // Cuts the charts off, so that the searches and the failure output cover only the part above
  // them.
  page = page.substr(0, page.find("<div id=\"charts\">"));
  EXPECT_NE(page.find("<p id=\"active\" data-count=\"0\">"), std::string::npos) << page;
  EXPECT_NE(page.find("data-end=\"back_under\"><td>over the limit</td><td "
                      "class=\"name\">10JEC11SR901</td><td>2023-11-14 22:22:20</td><td>2023-11-14 "
                      "22:23:20</td><td>0:01:00</td><td class=\"name\">back under</td>"),
            std::string::npos)
      << page;

  // Over again, then the writer stops: the new stretch ends with the data,
  // one step after its last record; newest first on the page.
  appendRecords(writer_, kStart + 610, kStart + 620, {0});
  // The second event has to show up before the writer finishes, so it is seen to begin in data
  // that is still growing.
  ASSERT_TRUE(waitUntil([&] { return events().find("\"id\":2") != std::string::npos; }));
  std::string error;
  ASSERT_TRUE(writer_.finish(error)) << error;
  ASSERT_TRUE(waitUntil([&] { return events().find("end_of_data") != std::string::npos; }))
      << events();
  // The last record is at 1700000619 and the end one second later, at 1700000620, so the ten
  // records from 1700000610 on give duration_s 10. The first event was ended by a later record
  // instead.
  EXPECT_NE(events().find("\"start\":1700000610,\"end\":1700000620,\"ended_by\":\"end_of_"
                          "data\",\"active\":false,\"duration_s\":10,"),
            std::string::npos)
      << events();
  std::string later;
  ASSERT_TRUE(waitUntil([&] {
    later = get(view_->port(), "/").body;
    return later.find("data-end=\"end_of_data\"") != std::string::npos;
  }));
  later = later.substr(0, later.find("<div id=\"charts\">"));
  EXPECT_LT(later.find("data-id=\"2\" data-end=\"end_of_data\""),
            later.find("data-id=\"1\" data-end=\"back_under\""))
      << later;
}

// Three separate refusals on one running view: 421 for the Host header, 405 for the method, and
// the limits on header size and number. The last request shows that none of them stopped the
// server.
TEST_F(ViewHttp, RefusesForeignHostsMethodsAndOversizedHeaders) {
  const std::string port = std::to_string(view_->port());
  struct SHostCase {
    std::string host;
    int status;
  };
  // Name and port must both match as a whole. With port 8080, for instance, 18080 is refused
  // although it ends in the right digits, and a host that merely begins with localhost is refused
  // too. Leaving the port out is also refused.
  for (const SHostCase& c : std::vector<SHostCase>{{"127.0.0.1:" + port, 200},
                                                   {"localhost:" + port, 200},
                                                   {"evil.example:" + port, 421},
                                                   {"127.0.0.1", 421},
                                                   {"127.0.0.1:1" + port, 421},
                                                   {"127.0.0.2:" + port, 421},
                                                   {"[::1]:" + port, 421},
                                                   {"localhost.evil.example:" + port, 421}}) {
    EXPECT_EQ(get(view_->port(), "/api/now", {{"Host", c.host}}).status, c.status) << c.host;
  }
  httplib::Client client("127.0.0.1", view_->port());
  auto posted = client.Post("/api/now", "x", "text/plain");
  // The result is empty when no answer came at all, so it must be tested before the status is read
  // through it.
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);

  // One header of 20000 bytes tests the size. Which status refuses it is left open; it just must
  // not be answered as a normal request.
  EXPECT_NE(get(view_->port(), "/api/now", {{"X-Big", std::string(20000, 'a')}}).status, 200);
  // A hundred short lines test the number of headers: together they are only about 1.4 KB, so size
  // is not what brings the 431.
  httplib::Headers many;
  for (int i = 0; i < 100; ++i) many.emplace("X-Many-" + std::to_string(i), "1");
  EXPECT_EQ(get(view_->port(), "/api/now", many).status, 431);
  // And the server still serves.
  EXPECT_EQ(get(view_->port(), "/api/now").status, 200);
}

// A raw client of the event stream: connects, asks, and reads.
class StreamClient {
 public:
  // A failed connect returns early and a short write fails the comparison, so connected() is true
  // only once the whole request has been handed over. The receive timeout is set before anything
  // is read; without it a silent view would block the read loops for good.
  explicit StreamClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string request =
        "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    connected_ = ::write(socket_.get(), request.data(), request.size()) ==
                 static_cast<ssize_t>(request.size());
  }
  // Reads until the text came, the peer closed or 10 s of silence.
  bool readUntil(const std::string& text) {
    char buffer[16384];
    // The search covers all that was received, so a text split between two reads is found, and one
    // that came earlier returns true without reading. On false, what did arrive stays in received_
    // for the failure message.
    while (received_.find(text) == std::string::npos) {
      const ssize_t got = ::read(socket_.get(), buffer, sizeof buffer);
      if (got <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  // The same for text that comes after everything read so far.
  bool readNew(const std::string& text) {
    // The mark is taken before reading and the search starts there. An event already in received_
    // does not count, nor does one whose first half was read before the call, so true means a
    // whole new one arrived.
    const std::size_t mark = received_.size();
    char buffer[16384];
    while (received_.find(text, mark) == std::string::npos) {
      const ssize_t got = ::read(socket_.get(), buffer, sizeof buffer);
      if (got <= 0) return false;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  bool connected() const { return connected_; }
  const std::string& received() const { return received_; }

 private:
  CFileDescriptor socket_;
  bool connected_ = false;
  std::string received_;
};

// Fills the view's 64 stream places, shows that the next stream is refused while ordinary requests
// still work, and then that closing the streams makes room again. The vector keeps the connections
// open until it is cleared.
TEST_F(ViewHttp, ServesSixtyFourStreamsAndStillAnswersOthers) {
  std::vector<std::unique_ptr<StreamClient>> streams;
  for (int i = 0; i < 64; ++i) {
    streams.push_back(std::make_unique<StreamClient>(view_->port()));
    ASSERT_TRUE(streams.back()->connected());
  }
  // Reading starts only after all 64 have connected, so the streams are open together and not one
  // after the other.
  for (auto& stream : streams) {
    ASSERT_TRUE(stream->readUntil("event: now")) << stream->received();
    EXPECT_NE(stream->received().find("text/event-stream"), std::string::npos);
  }
  StreamClient extra(view_->port());
  // Waiting for the blank line that ends the head ensures that the status line is there before it
  // is searched for 503.
  ASSERT_TRUE(extra.readUntil("\r\n\r\n"));
  EXPECT_NE(extra.received().find("503"), std::string::npos) << extra.received();
  EXPECT_EQ(get(view_->port(), "/api/now").status, 200);
  EXPECT_EQ(get(view_->port(), "/").status, 200);
  // Every stream goes on getting the pushes.
  for (auto& stream : streams) ASSERT_TRUE(stream->readNew("event: now"));
  // Closed streams free their places.
  streams.clear();
  // A place need not be free at the moment its socket closes, so each try opens a new connection.
  // A try that gets no event returns false and closes its socket on the way out.
  EXPECT_TRUE(waitUntil([&] {
    StreamClient again(view_->port());
    return again.readUntil("event: now");
  }));
}

// A failed ASSERT leaves only this helper; the calling test goes on, with the failure recorded.
void setUserVersion(const std::string& path, int version) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // If the file uses a write-ahead log, closing the last connection moves the log's content into
  // the main file. That matters here because replaceDatabase renames only the main file.
  sqlite3_close(raw);
}

// Puts the database file from in place of to, as an operator would: with
// the old file's write-ahead log and index gone, which would otherwise be
// read as part of the new file.
void replaceDatabase(const std::string& from, const std::string& to) {
  // The old log and index go before the rename, so the new file never lies beside them. The
  // results are not checked because either file may be absent.
  std::remove((to + "-wal").c_str());
  std::remove((to + "-shm").c_str());
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
}

// One view process lives through the whole sequence: no file, a file, more records, another file,
// a file of a newer schema, and no file again. Each step waits until /api/now shows the change
// before it looks at the page.
TEST(ViewDatabase, SaysWhatIsWrongWithTheFileAndPicksItUpWhenItComes) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir dir;
  const std::string path = dir / "r.db";
  RunningView view(path, "3600");
  ASSERT_GT(view.port(), 0) << view.process().errors();
  auto now = [&] { return get(view.port(), "/api/now").body; };
  auto page = [&] { return get(view.port(), "/").body; };
  EXPECT_NE(now().find("\"database\":\"missing\""), std::string::npos);
  EXPECT_NE(page().find("NOT LIVE: " + path + ": No such file"), std::string::npos);

  writeRecords(path, kStart, kStart + 10);
  // The newest record tells which data the view has read: the end is not included, so kStart + 10
  // gives 22:13:29, and the later steps give 22:13:39 and 22:15:00.
  ASSERT_TRUE(waitUntil([&] { return now().find("22:13:29") != std::string::npos; })) << now();
  EXPECT_NE(page().find("data-state=\"stale\""), std::string::npos)
      << "records that were there before the view looked must not look live";

  // Records arriving while the view watches: live.
  writeRecords(path, kStart + 10, kStart + 20);
  ASSERT_TRUE(waitUntil([&] { return now().find("22:13:39") != std::string::npos; })) << now();
  EXPECT_NE(page().find("data-state=\"live\""), std::string::npos) << page();

  // Replaced by another file (renamed over it): the new file's records.
  writeRecords(dir / "other.db", kStart + 100, kStart + 101);
  replaceDatabase(dir / "other.db", path);
  ASSERT_TRUE(waitUntil([&] { return now().find("22:15:00") != std::string::npos; })) << now();

  // A newer schema: said so, nothing shown as live, the server stays.
  writeRecords(dir / "newer.db", kStart, kStart + 1);
  // The version is changed while the file still has its other name, so the view cannot meet it at
  // path with a version it accepts.
  setUserVersion(dir / "newer.db", 99);
  replaceDatabase(dir / "newer.db", path);
  ASSERT_TRUE(waitUntil([&] { return now().find("schema version 99") != std::string::npos; }))
      << now();
  // Nothing of the earlier file may linger: the newest record seen before, 22:15:00, must be gone
  // as well.
  EXPECT_NE(now().find("\"newest\":null"), std::string::npos);
  EXPECT_NE(page().find("data-state=\"no-database\""), std::string::npos);
  // The day page answers 503 here and not the 404 of a day without records, since the database
  // cannot be read at all.
  EXPECT_EQ(get(view.port(), "/day/2023-11-14").status, 503);

  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_TRUE(waitUntil([&] { return now().find("\"missing\"") != std::string::npos; }));
  EXPECT_TRUE(view.process().running());
}

// Each row is wrong in one way: no database, two of them, a host name where a numeric address is
// needed, a missing port, a port one above 65535, bad seconds, a missing value, or an unknown
// option.
TEST(ViewArguments, RefusesWrongCommandLines) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{},
                                                {"--listen", "127.0.0.1:0"},
                                                {"a.db", "b.db"},
                                                {"a.db", "--listen", "localhost:8080"},
                                                {"a.db", "--listen", "127.0.0.1"},
                                                {"a.db", "--listen", "127.0.0.1:65536"},
                                                {"a.db", "--stale-after", "0"},
                                                {"a.db", "--stale-after", "-1"},
                                                {"a.db", "--stale-after", "1e3"},
                                                {"a.db", "--stale-after"},
                                                {"a.db", "--verbose"}}) {
    std::vector<std::string> argv = {STRESS_VIEW_BIN};
    argv.insert(argv.end(), words.begin(), words.end());
    testsupport::ChildProcess view(argv);
    // The process has to end by itself, as a view that accepted the words would go on serving; the
    // exit code is read only after that.
    ASSERT_TRUE(view.wait());
    EXPECT_EQ(view.exitCode(), 1);
    EXPECT_NE(view.errors().find("usage:"), std::string::npos);
  }
}

// The database is never created, so both views start without one. Port 0 lets the system pick a
// free port for each, which is why they can run side by side. Listening on all interfaces must
// bring the notice, listening on loopback must not.
TEST(ViewArguments, SaysWhenThePageIsReachableFromTheNetwork) {
  TempDir dir;
  RunningView loopback(dir / "r.db", "10", "127.0.0.1:0");
  ASSERT_GT(loopback.port(), 0);
  EXPECT_EQ(loopback.process().output().find("network"), std::string::npos);
  RunningView everywhere(dir / "r.db", "10", "0.0.0.0:0");
  ASSERT_GT(everywhere.port(), 0);
  EXPECT_NE(everywhere.process().output().find("(reachable from the network)"), std::string::npos);
}

}  // namespace
