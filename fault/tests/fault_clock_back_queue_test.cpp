// One record stamped on another day (a corrupted block header: 540000
// seconds instead of 54000) makes the clock jump a week ahead and back. The
// protocol already written for the earlier day must never be erased: coming
// back, the service appends to that day's report and says the time stamp
// went back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/scoped_time_zone.h"
#include "fault/tests/fault_support.h"

namespace {

const std::string kDay7 = "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";
const std::string kDay14 = "qbx1_2024_03/qbx1_2024_03_14_TirelS.trl";

TEST(FaultClockBack, AStrayLaterRecordLeavesTheEarlierProtocolWhole) {
  for (const char* zoneName : {"UTC", "Europe/Moscow"}) {
    SCOPED_TRACE(zoneName);
    testsupport::ScopedTimeZone zone(zoneName);
    const std::vector<CTirelInput> before =
        faulttest::plantRun(faulttest::localTime(2024, 3, 7, 10, 0, 0), 15);
    const CTirelInput stray = faulttest::plantSample(faulttest::localTime(2024, 3, 14, 5, 0, 0), 3);
    const std::vector<CTirelInput> after =
        faulttest::plantRun(faulttest::localTime(2024, 3, 7, 11, 0, 0), 15);
    std::vector<CTirelInput> run = before;
    run.push_back(stray);
    run.insert(run.end(), after.begin(), after.end());

    testsupport::TempDir output;
    const std::string lines = faulttest::runServiceOver({output.path()}, run);
    EXPECT_NE(std::string::npos, lines.find("time stamp went back from 2024.03.14 to 2024.03.07"))
        << lines;
    const faulttest::FileTree reports = faulttest::readTree(output.path());
    ASSERT_EQ(1u, reports.count(kDay7));
    const std::string firstProtocol = faulttest::expectedReports(before).at(kDay7);
    ASSERT_NE(std::string::npos, firstProtocol.find("10JEF10SB902"));
    EXPECT_EQ(firstProtocol + faulttest::expectedReports(after).at(kDay7), reports.at(kDay7));
    EXPECT_EQ(faulttest::expectedReports({stray}).at(kDay14), reports.at(kDay14));
  }
}

}  // namespace
