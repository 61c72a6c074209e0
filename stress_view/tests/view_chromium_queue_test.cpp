// The page of now in headless Chromium, against a paced emulation: a
// recorded day's stretch from 12:30 to 14:30 (loop 1, node 1 goes over the
// limit at 14:00 and stays over to the cut) replayed at 20 samples a second
// through the service into the recorder while stress_view reads the
// database. The page, left open, swaps in a newer record with other values
// from its stream; the node over the limit is shown over with its active
// alarm; once the replay has stopped the stale banner is up within the set
// time; once the recorder has stopped, the alarm shows how it ended.
// Each look loads the page in headless Chromium and waits until its script
// has taken the event stream, then reads the DOM as the script left it.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "common/testing/fresh_queues_test.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "stress_view/tests/headless_page.h"
#include "stress_view/tests/view_fixture.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::waitUntil;
using namespace viewtest;

// Keeps the blocks of seconds [from, to) of a recorded file; a block is a
// line holding only its second, then its data lines.
void cutRecording(const std::string& path, int from, int to) {
  const std::string text = testsupport::readFile(path);
  const std::size_t begin = text.find("\n" + std::to_string(from) + "\n");
  const std::size_t end = text.find("\n" + std::to_string(to) + "\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  testsupport::writeFile(path, text.substr(begin + 1, end - begin));
}

struct SDom {
  std::string text;
  double newest() const {
    std::smatch match;
    static const std::regex pattern("data-newest=\"([0-9.e+]+)\"");
    return std::regex_search(text, match, pattern) ? std::stod(match[1]) : 0;
  }
  std::string value(const std::string& node) const {
    std::smatch match;
    const std::regex pattern("data-node=\"" + node + "\" data-sigma-r=\"([^\"]*)\"");
    return std::regex_search(text, match, pattern) ? match[1].str() : "";
  }
  bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
  // The part a failure message shows: the page up to the charts.
  std::string head() const { return text.substr(0, text.find("<div id=\"charts\">")); }
};

// The page loaded afresh, once its script has taken the event stream (the
// first message swapped in sets data-live="yes"): the DOM as the script left it.
SDom loadLive(CHeadlessPage& page, const std::string& url) {
  EXPECT_TRUE(page.open(url)) << "the browser does not answer:\n" << page.log();
  EXPECT_TRUE(page.waitUntilTrue("document.body.getAttribute('data-live') === 'yes'"))
      << "the script did not take the stream:\n"
      << SDom{page.dom()}.head();
  return SDom{page.dom()};
}

class ViewInChromium : public testsupport::FreshQueuesTest {};

TEST_F(ViewInChromium, FollowsAPacedEmulation) {
  if (std::string(CHROMIUM).find("NOTFOUND") != std::string::npos) {
    GTEST_SKIP() << "chromium is not installed (scripts/install_deps.sh installs it)";
  }
  testsupport::ScopedTimeZone zone("UTC");
  TempDir recording, reports, work;
  ChildProcess make({MAKE_RECORDING_BIN, "--out", recording.path(), "--days", "1", "--step", "10",
                     "--start", "2024-03-07"});
  ASSERT_TRUE(make.wait(std::chrono::seconds(120)));
  ASSERT_EQ(0, make.exitCode()) << make.output();
  for (const char* kind : {"M", "T"}) {
    cutRecording(recording / (std::string("qbx1_2024_03_07") + kind + ".stress"), 12 * 3600 + 1800,
                 14 * 3600 + 1800);
  }
  const std::string database = work / "results.sqlite";
  ChildProcess service({STRESS_SERVICE_BIN, reports.path()});
  ASSERT_TRUE(service.waitForOutput("Output_provider: mq_open success")) << service.output();
  ChildProcess recorder({RESULT_RECORDER_BIN, database});
  ASSERT_TRUE(recorder.waitForOutput("recording into")) << recorder.errors();
  RunningView view(database, "2");
  ASSERT_GT(view.port(), 0) << view.process().errors();
  ChildProcess replay({INPUT_PROVIDER_BIN, recording.path(), "--rate", "20"});
  ASSERT_TRUE(waitUntil([&] {
    return get(view.port(), "/api/now").body.find("\"stale\":false") != std::string::npos;
  })) << get(view.port(), "/api/now").body;

  // One page that follows the stream: a newer record replaces the first.
  CHeadlessPage page(CHROMIUM, work / "profile");
  const SDom first = loadLive(page, view.url());
  ASSERT_GT(first.newest(), 0) << first.head();
  EXPECT_TRUE(
      page.waitUntilTrue("Number(document.querySelector('[data-newest]')"
                         ".getAttribute('data-newest')) > " +
                         std::to_string(first.newest())))
      << SDom{page.dom()}.head();
  const SDom second{page.dom()};
  EXPECT_GT(second.newest(), first.newest());
  EXPECT_NE(first.value("10JEC12SR901"), "");
  EXPECT_NE(second.value("10JEC12SR901"), first.value("10JEC12SR901"));

  // Over the limit from 14:00 to the cut: shown over, with its alarm.
  ASSERT_TRUE(waitUntil(
      [&] { return get(view.port(), "/api/now").body.find("\"over\":true") != std::string::npos; },
      std::chrono::seconds(90)));
  const SDom over = loadLive(page, view.url());
  EXPECT_TRUE(
      over.has("data-node=\"10JEC11SR901\" data-sigma-r=\"") &&
      std::regex_search(over.text, std::regex("class=\"node over\" data-node=\"10JEC11SR901\"")))
      << over.head();
  EXPECT_TRUE(over.has("class=\"active-event\" data-node=\"10JEC11SR901\"")) << over.head();
  EXPECT_TRUE(over.has("class=\"day-event active\" data-node=\"10JEC11SR901\"")) << over.head();

  // The replay ends: stale within the set time (plus a look and a push).
  ASSERT_TRUE(replay.wait(std::chrono::seconds(120)));
  EXPECT_EQ(replay.exitCode(), 0) << replay.output();
  ASSERT_TRUE(waitUntil(
      [&] { return get(view.port(), "/api/now").body.find("\"stale\":true") != std::string::npos; },
      std::chrono::seconds(20)));
  const SDom stale = loadLive(page, view.url());
  EXPECT_TRUE(stale.has("data-state=\"stale\"")) << stale.head();
  EXPECT_TRUE(stale.has("NOT LIVE")) << stale.head();

  // The recorder stops while the node is still over: its event ends with
  // the data, and the page shows it ended, no longer active.
  recorder.signal(SIGTERM);
  EXPECT_TRUE(recorder.wait());
  ASSERT_TRUE(waitUntil(
      [&] {
        return get(view.port(), "/api/events").body.find("\"ended_by\":\"end_of_data\"") !=
               std::string::npos;
      },
      std::chrono::seconds(20)))
      << get(view.port(), "/api/events").body;
  ASSERT_TRUE(waitUntil([&] {
    return get(view.port(), "/").body.find("data-end=\"end_of_data\"") != std::string::npos;
  }));
  const SDom ended = loadLive(page, view.url());
  EXPECT_TRUE(std::regex_search(
      ended.text, std::regex("class=\"day-event\" data-node=\"10JEC11SR901\" data-id=\"[0-9]+\" "
                             "data-end=\"end_of_data\"")))
      << ended.head();
  EXPECT_TRUE(ended.has("<p id=\"active\" data-count=\"0\">")) << ended.head();

  service.signal(SIGTERM);
  EXPECT_TRUE(service.wait());
}

}  // namespace
