// stress_view --curve as a process: the page of now and /api/now show each
// node's cycles of the newest record's day and its usage to date, follow
// new cycles, show none for a database without cycle tables, and a broken
// curve file stops the view before it serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/sha256.h"
#include "common/testing/scoped_time_zone.h"
#include "result_recorder/tests/cycle_rows.h"
#include "result_recorder/tests/three_point_curve.h"
#include "stress_view/tests/view_fixture.h"

namespace {

using testsupport::TempDir;
using testsupport::waitUntil;
using namespace viewtest;

constexpr std::int64_t kStart = 1700000000;  // 2023-11-15 03:43:20 at UTC+5:30
// In UTC kStart still falls on 2023-11-14, so this date comes out only if the day is taken in the
// local zone. It has to change together with kStart and zone_.
const char* const kDay = "2023-11-15";

// stress_view with extra arguments on a free loopback port.
class CCycleView {
 public:
  // Blocks until the program prints its serving line. If that never comes, port_ stays -1, which
  // is why the tests assert a port above 0 before their first request.
  CCycleView(const std::string& database, const std::vector<std::string>& extra)
      : process_(arguments(database, extra)) {
    if (!process_.waitForOutput(kViewServingLine)) return;
    const std::string out = process_.output();
    const std::size_t at = out.find("127.0.0.1:");
    if (at != std::string::npos) port_ = std::atoi(out.c_str() + at + 10);
  }
  int port() const { return port_; }
  testsupport::ChildProcess& process() { return process_; }

 private:
  // Static because it runs in the constructor's initializer list, before the object's members
  // exist.
  static std::vector<std::string> arguments(const std::string& database,
                                            const std::vector<std::string>& extra) {
    // Port 0 lets the system pick a free port, so several views can run side by side; the real one
    // is read from the output.
    std::vector<std::string> all{STRESS_VIEW_BIN, database, "--listen", "127.0.0.1:0"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  testsupport::ChildProcess process_;
  int port_ = -1;
};

// The number after "key": in text at or after from; NaN when missing.
double numberAfter(const std::string& text, const std::string& key, std::size_t from) {
  // The search includes both quotes and the colon, so a longer key that merely ends in this one
  // does not match. The NaN for a missing key makes EXPECT_NEAR fail, where a 0 could pass for a
  // reading.
  const std::size_t at = text.find("\"" + key + "\":", from);
  if (at == std::string::npos) return std::nan("");
  // The 3 covers the two quotes and the colon: for closed_usage the number starts 12 + 3 = 15
  // characters after the match.
  return std::strtod(text.c_str() + at + key.size() + 3, nullptr);
}

class ViewCycles : public ::testing::Test {
 protected:
  // Both databases get the same 60 records; older_ then loses its cycle tables, while database_ is
  // given cycles for one node only, so that a second node can show the empty case.
  void SetUp() override {
    writeRecords(database_, kStart, kStart + 60);
    writeRecords(older_, kStart, kStart + 60);
    {
      std::string error;
      ASSERT_TRUE(cyclestest::dropCycleTables(older_, error)) << error;
    }
    testsupport::writeFile(curve_, cyclestest::kThreePointCurve);
    cyclestest::CCycleRows rows(database_);
    rows.addCycleTables(2, 20, 5);
    rows.cycle("10JEC11SR901", kDay, 160, 480, kStart + 10, 0, kStart + 20, 0);
    // The bin numbers are stress divided by the bin width of 5: the cycle above has 160 / 5 = 32
    // and 480 / 5 = 96. The next row's ten cycles lie near 3 * 5 = 15, below the significant range
    // of 20, so the day counts 1 + 10 = 11 cycles but one significant.
    rows.bin("10JEC11SR901", kDay, 32, 96, 1);
    rows.bin("10JEC11SR901", kDay, 3, 90, 10);
    // The two residue points, 400 and 560, span a range of 160, the same as the closed cycle, so
    // their half cycle adds half of its 1e-5 usage.
    rows.residue("10JEC11SR901", kDay, 0, 400, kStart + 30, 0, true);
    rows.residue("10JEC11SR901", kDay, 1, 560, kStart + 40, 0, false);
  }

  // The sign in a POSIX zone text is reversed: UTC-05:30 lies five and a half hours east of
  // Greenwich.
  testsupport::ScopedTimeZone zone_{"UTC-05:30"};
  // Must stay above the three paths, which are built from it in order of declaration.
  TempDir dir_;
  const std::string database_ = dir_ / "r.db";
  const std::string older_ = dir_ / "older.db";
  const std::string curve_ = dir_ / "curve.txt";
};

TEST_F(ViewCycles, ShowsTodaysCyclesAndUsageToDate) {
  CCycleView view(database_, {"--curve", curve_});
  ASSERT_GT(view.port(), 0) << view.process().errors();
  std::string json;
  ASSERT_TRUE(waitUntil([&] {
    // The reply is kept in json, so the checks after the wait read the very body that ended it.
    json = get(view.port(), "/api/now").body;
    return json.find("\"cycles\":{") != std::string::npos;
  })) << json;
  EXPECT_NE(json.find("\"cycles\":{\"day\":\"2023-11-15\",\"significant\":20,\"bin\":5,"
                      "\"curve\":{\"name\":\"Three points, for tests\",\"sha256\":\"" +
                      sha256Hex(cyclestest::kThreePointCurve) + "\"}"),
            std::string::npos)
      << json;
  // The position found here starts the usage searches below; other nodes carry the same keys, and
  // a search from the beginning could read one of theirs.
  const std::size_t node = json.find(
      "{\"name\":\"10JEC11SR901\",\"cycles_today\":11,"
      "\"significant_today\":1,\"largest_range_today\":160,"
      "\"largest_range_binned\":false,");
  ASSERT_NE(node, std::string::npos) << json;
  // 1e-5 + 1.5625e-6 closed, 5e-6 of the residue's half cycle (the hand
  // computation is in result_recorder's cycle command test).
  EXPECT_NEAR(1.15625e-5, numberAfter(json, "closed_usage", node), 1e-17);
  // A tolerance of 1e-17 leaves room for floating-point rounding but not for a usage printed with
  // only a few digits.
  EXPECT_NEAR(5e-6, numberAfter(json, "residue_usage", node), 1e-17);
  EXPECT_NEAR(1.65625e-5, numberAfter(json, "total_usage", node), 1e-17);
  // A node without cycles has counts and usages of 0 but a null largest range, as there is no
  // cycle to measure.
  EXPECT_NE(json.find("{\"name\":\"10JEC11SR902\",\"cycles_today\":0,\"significant_today\":0,"
                      "\"largest_range_today\":null,\"largest_range_binned\":false,"
                      "\"closed_usage\":0,\"residue_usage\":0,\"total_usage\":0}"),
            std::string::npos);

  const std::string page = get(view.port(), "/").body;
  EXPECT_NE(page.find("<h2>Stress cycles of 2023-11-15</h2>"), std::string::npos);
  // The page rounds the total usage of 1.65625e-5 to four digits, where the JSON keeps it in full.
  EXPECT_NE(page.find("<tr class=\"node-cycles\" data-node=\"10JEC11SR901\" data-cycles=\"11\">"
                      "<td class=\"name\">10JEC11SR901</td><td>11</td><td>1</td><td>160.0</td>"
                      "<td>1.656e-05</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<th>SigmaR (MPa)</th>"), std::string::npos);
  EXPECT_NE(json.find("\"limit\":558,\"stress_unit\":\"MPa\""), std::string::npos);
  EXPECT_NE(page.find("<th>of 558 MPa</th>"), std::string::npos);

  // A new significant cycle with the next records: shown once read again.
  {
    // No bin is added with this cycle, so the significant count and the largest range must come
    // from the cycle rows. The block ends rows before writeRecords opens the same database.
    cyclestest::CCycleRows rows(database_);
    rows.cycle("10JEC11SR901", kDay, 200, 470, kStart + 50, 0, kStart + 65, 0);
  }
  // The cycle ends at kStart + 65, within these new seconds, and the newest record stays on the
  // same local day.
  writeRecords(database_, kStart + 60, kStart + 70);
  EXPECT_TRUE(waitUntil(
      [&] {
        json = get(view.port(), "/api/now").body;
        return json.find("\"significant_today\":2,\"largest_range_today\":200,") !=
               std::string::npos;
      },
      std::chrono::seconds(60)))
      << json;
}

TEST_F(ViewCycles, ShowsNoCyclesWithoutTablesAndRefusesABrokenCurve) {
  CCycleView view(older_, {"--curve", curve_});
  ASSERT_GT(view.port(), 0) << view.process().errors();
  std::string json;
  ASSERT_TRUE(waitUntil([&] {
    json = get(view.port(), "/api/now").body;
    return json.find("\"database\":\"open\"") != std::string::npos;
  })) << json;
  // The closing brace in the pattern also pins cycles as the last key of its object.
  EXPECT_NE(json.find(",\"cycles\":null}"), std::string::npos) << json;
  EXPECT_EQ(get(view.port(), "/").body.find("Stress cycles"), std::string::npos);

  // Without --curve: the cycles, no usage.
  CCycleView plain(database_, {});
  ASSERT_GT(plain.port(), 0);
  ASSERT_TRUE(waitUntil([&] {
    json = get(plain.port(), "/api/now").body;
    return json.find("\"cycles\":{") != std::string::npos;
  })) << json;
  EXPECT_NE(json.find("\"curve\":null"), std::string::npos);
  // Without a curve the usage keys are left out altogether rather than written as null, so the
  // word may not occur anywhere in the reply.
  EXPECT_EQ(json.find("usage"), std::string::npos);

  testsupport::writeFile(dir_ / "bad.txt", "name X\npoint 10 1\n");
  // Started directly, not through CCycleView, because this process is expected to exit and never
  // print a serving line.
  testsupport::ChildProcess broken(
      {STRESS_VIEW_BIN, database_, "--listen", "127.0.0.1:0", "--curve", dir_ / "bad.txt"});
  ASSERT_TRUE(broken.wait());
  EXPECT_EQ(1, broken.exitCode());
  EXPECT_NE(broken.errors().find("stress_view: " + dir_ / "bad.txt" + ": no curve_modulus"),
            std::string::npos)
      << broken.errors();
  // The same valid file is given twice, so it is the repeated option that is refused and not the
  // content.
  testsupport::ChildProcess twice(
      {STRESS_VIEW_BIN, database_, "--curve", curve_, "--curve", curve_});
  ASSERT_TRUE(twice.wait());
  EXPECT_EQ(1, twice.exitCode());
  EXPECT_NE(twice.errors().find("stress_view: more than one curve given"), std::string::npos);
}

}  // namespace
