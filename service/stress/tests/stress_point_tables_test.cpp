// The point tables and the plot block of CStressValues, written into real
// files after real samples.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/process_runner.h"
#include "service/stress/stress_values.h"
#include "service/stress/tests/stress_samples.h"

namespace {

using namespace stresstest;
using testsupport::fileExists;
using testsupport::lines;
using testsupport::readFile;
using testsupport::TempDir;

const std::string kHeader =
    "Наименование параметра;Время;SigmaM;SigmaB;IMX;IMY;IMZ;Давление, кг/см2;"
    "Поперечное отклонение, мм;Продольное подщемление, мм;Угол поворота, рад;"
    "Температура горячей (холодной) нитки ГЦТ, °C;"
    "Температурный момент горячей (холодной) нитки ГЦТ;Средняя температура СТ, °C;"
    "Температурный момент в СТ";

class StressPointTablesTest : public ::testing::Test {
 protected:
  StressPointTablesTest() { values_.initTaskList(); }
  void compute(const Sample& sample) { computeSample(values_, clock_, sample, nullptr); }
  std::string epoch(const Sample& sample) { return std::to_string(toEpoch(sample.at)); }

  ZoneGuard zone_{"Europe/Moscow"};
  CReportManager clock_;
  CStressValues values_;
  TempDir dir_;
};

TEST_F(StressPointTablesTest, ReportSelectionTableIsItsHeader) {
  compute(kOneDay[0]);
  std::ofstream file(dir_ / "points.csv");
  EXPECT_TRUE(values_.WriteReportData(&file));
  file.close();
  EXPECT_EQ(readFile(dir_ / "points.csv"), kHeader + "\n");
}

TEST_F(StressPointTablesTest, DayPointRowsAfterDayClear) {
  compute(kOneDay[0]);
  values_.clearValues();
  compute(kOneDay[0]);
  std::ofstream file(dir_ / "day.csv");
  EXPECT_TRUE(values_.WritePlotDataCsv(&file));
  file.close();

  const std::vector<std::string> rows = lines(readFile(dir_ / "day.csv"));
  // Every valid node calculator made its first point of the day; the two of
  // loop 2 without input did not, and pipes only make points on request.
  ASSERT_EQ(rows.size(), 1u + 40u - 2u);
  EXPECT_EQ(rows[0], kHeader);
  const std::string time = epoch(kOneDay[0]);
  auto row = [&](const std::string& name) {
    for (const std::string& line : rows) {
      if (line.rfind(name + ";", 0) == 0) return line;
    }
    return std::string("no row for ") + name;
  };
  EXPECT_EQ(row("10JEC41SB901"), "10JEC41SB901;" + time +
                                     ";280.4736;0.0000;0.0000;0.0000;0.0000;100.0000;0.0000;"
                                     "0.0000;0.0000000000;0.0000;0.0000;0.0000;0.0000");
  EXPECT_EQ(row("10JEC12SB901"), "10JEC12SB901;" + time +
                                     ";280.4736;20.5338;-0.7400;-0.5000;0.0000;100.0000;10.0000;"
                                     "0.0000;0.0000000000;0.0000;0.0000;0.0000;0.0000");
}

TEST_F(StressPointTablesTest, RunPointFilesKeepEarlierDays) {
  compute(kOneDay[0]);
  values_.clearValues();
  compute(kOneDay[1]);
  EXPECT_TRUE(values_.WriteReportByParamData(dir_.path() + "/"));

  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 44);
  const std::vector<std::string> node = lines(readFile(dir_ / "10JEC41SB901.csv"));
  ASSERT_EQ(node.size(), 3u);
  EXPECT_EQ(node[1].substr(0, 24), "10JEC41SB901;" + epoch(kOneDay[0]) + ";");
  EXPECT_EQ(node[2].substr(0, 24), "10JEC41SB901;" + epoch(kOneDay[1]) + ";");
  EXPECT_EQ(readFile(dir_ / "10JEF10SB911.csv"), kHeader + "\n");

  // An unwritable file is skipped, the others are still written.
  TempDir other;
  std::filesystem::create_directory(other / "10JEC11SB901.csv");
  EXPECT_TRUE(values_.WriteReportByParamData(other.path() + "/"));
  EXPECT_TRUE(fileExists(other / "10JEC11SB902.csv"));
}

std::int32_t int32At(const std::string& bytes, std::size_t offset) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST_F(StressPointTablesTest, PlotBlockOfCalculatedTasksThenReset) {
  compute(kOneDay[0]);
  std::ofstream file(dir_ / "plot.dat", std::ios::binary);
  EXPECT_TRUE(values_.WritePlotData(&file));
  // Nothing left to write: every task was reset or emptied.
  EXPECT_TRUE(values_.WritePlotData(&file));
  file.close();

  // 20 calculated primary tasks (3 and 4 had no valid input), each: header
  // 12, empty result block 4, record count 4, one record of 4 + 2 x 8.
  const std::string bytes = readFile(dir_ / "plot.dat");
  ASSERT_EQ(bytes.size(), 20u * 40u);
  EXPECT_EQ(int32At(bytes, 0), 6);   // day store of a stress calculator
  EXPECT_EQ(int32At(bytes, 4), 1);   // task 1
  EXPECT_EQ(int32At(bytes, 8), 2);   // SigmaB, SigmaM
  EXPECT_EQ(int32At(bytes, 12), 0);  // no deviations
  EXPECT_EQ(int32At(bytes, 16), 1);  // one record
  EXPECT_EQ(int32At(bytes, 20), 9 * 3600);
  EXPECT_EQ(int32At(bytes, 40 + 4), 2);
  EXPECT_EQ(int32At(bytes, 80 + 4), 5);  // tasks 3 and 4 skipped

  // Secondary stores are emptied without touching their state.
  for (const CCalcStress& calc : values_.getNodeCalcs1()) {
    EXPECT_TRUE(calc.dayData.records.empty()) << calc.get_SigmaBName();
    if (calc.variant == 0) {
      EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcNoData) << calc.get_SigmaBName();
    }
  }
}

}  // namespace
