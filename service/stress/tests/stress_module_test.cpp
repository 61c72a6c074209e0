// CStressModule in-process: mode SV, the module's own file handling and the
// report of files that cannot be opened. The mode S scenarios run through the
// real service in stress_module_queue_test.cpp.
#include "service/stress/stress_module.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/process_runner.h"
#include "service/stress/tests/stress_samples.h"

namespace {

using namespace stresstest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class StressModuleTest : public ::testing::Test {
 protected:
  std::unique_ptr<CStressModule> makeModule(bool modeS, const std::vector<std::string>& dirs) {
    return std::make_unique<CStressModule>(modeS, dirs, &clock_);
  }
  void run(CStressModule& module, const Sample& sample) {
    const CTirelInput input = makeInput(sample);
    clock_.updateCurrentTime(input.time);
    CTirelOutput output{};
    EXPECT_EQ(module.run(input, &output), 0);
  }

  ZoneGuard zone_{"Europe/Moscow"};
  CReportManager clock_;
  TempDir out_;
};

TEST_F(StressModuleTest, ModeSvWritesCladdingProtocolAtShutdown) {
  auto module = makeModule(false, {out_.path()});
  for (const Sample& sample : kOneDay) run(*module, sample);
  const std::string report = out_ / "qbx1_2024_03/qbx1_2024_03_07_TirelSV.trl";
  EXPECT_EQ(readFile(report), "");
  module.reset();
  EXPECT_EQ(readFile(report), golden("any_day_SV.trl"));
  EXPECT_FALSE(fileExists(out_ / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
}

TEST_F(StressModuleTest, ShutdownBeforeFirstRecordWritesNothing) {
  makeModule(true, {out_.path()}).reset();
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
}

// A record dated on the start day opens the day's file without a switch;
// what an earlier run left in it is dropped.
TEST_F(StressModuleTest, EarlierRunOfTheSameDayIsOverwritten) {
  tm today{};
  const time_t now = time(nullptr);
  localtime_r(&now, &today);
  Sample sample{{today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, today.tm_hour, today.tm_min,
                 today.tm_sec},
                100.0,
                {}};
  auto module = makeModule(true, {out_.path()});
  const std::string report = out_ / (module->formOutputDirByMonth() + "/");
  char name[64];
  std::snprintf(name, sizeof name, "qbx1_%04d_%02d_%02d_TirelS.trl", today.tm_year + 1900,
                today.tm_mon + 1, today.tm_mday);
  std::filesystem::create_directories(report);
  writeFile(report + name, "left over from an earlier run\n");
  run(*module, sample);
  module.reset();
  const std::string text = readFile(report + name);
  EXPECT_EQ(text.rfind("Отчет по задачам расчета размахов напряжений:\n", 0), 0u) << text;
  EXPECT_EQ(text.find("left over"), std::string::npos);
}

TEST_F(StressModuleTest, DatSetGetsPlotDateWithoutLineEnd) {
  auto module = makeModule(true, {out_.path()});
  run(*module, kOneDay[0]);
  module->addOutputStream("_TirelS.dat", true);
  module->addOutputStream("_other.dat", true);
  module.reset();
  EXPECT_EQ(readFile(out_ / "qbx1_2024_03/qbx1_2024_03_07_TirelS.dat"), "07.03.2024");
  EXPECT_EQ(readFile(out_ / "qbx1_2024_03/qbx1_2024_03_07_other.dat"), "");
}

// The lost file is named on standard output at every attempt; once the
// folder can be made again, the next day's protocol is written.
TEST_F(StressModuleTest, UnopenableReportIsNamedAndRetriedNextDay) {
  writeFile(out_ / "blocker", "plain file");
  const std::string dir = out_ / "blocker";
  auto module = makeModule(true, {dir + "/reports"});
  ::testing::internal::CaptureStdout();
  run(*module, {{2024, 3, 7, 12, 0, 0}, 100.0, {}});
  std::filesystem::remove(dir);
  run(*module, {{2024, 3, 8, 12, 0, 0}, 100.0, {}});
  const std::string said = ::testing::internal::GetCapturedStdout();
  module.reset();

  const std::string lost = dir + "/reports/qbx1_2024_03_07_TirelS.trl";
  EXPECT_NE(said.find(lost + ": " + std::strerror(ENOTDIR) + "\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("qbx1_2024_03_08"), std::string::npos) << said;
  const std::string text = readFile(dir + "/reports/qbx1_2024_03/qbx1_2024_03_08_TirelS.trl");
  EXPECT_NE(text.find("10JEC11SR901                  2024.03.08_12:00:00"), std::string::npos)
      << text;
}

}  // namespace
