// The three readers of a recording's coverage file (result_recorder
// --stored and --replace, stress_charts --table --expect) as programs: a
// FIFO, a folder, an empty or cut-short file are refused with a message and
// exit 1, at once. A queue test: a recorder that wrongly took the file would
// go on to open its queue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/tests/result_records.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(CoverageReaders, RefuseWhatIsNoCheckOutputAtOnce) {
  TempDir dir;
  const std::string database = dir / "results.sqlite";
  resultstest::store(database, {resultstest::makeRecord(1709769600, 0)});
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));
  ASSERT_EQ(0, ::mkdir((dir / "folder").c_str(), 0700));
  writeFile(dir / "empty", "");
  writeFile(dir / "cut",
            "2024-03-07 m_blocks=17280 t_blocks=17280 samples=17280 step_s=5 first=00:00:00 "
            "last=23:59:55 grid=17280 whole=yes\n");
  for (const char* name : {"fifo", "folder", "empty", "cut"}) {
    const std::string file = dir / name;
    const std::vector<std::vector<std::string>> readers = {
        {RESULT_RECORDER_BIN, "--stored", database, file},
        {RESULT_RECORDER_BIN, database, "--replace", file},
        {STRESS_CHARTS_BIN, "--table", database, "--expect", file},
    };
    for (const auto& argv : readers) {
      SCOPED_TRACE(argv[1] + " " + name);
      ChildProcess reader(argv);
      ASSERT_TRUE(reader.wait(std::chrono::seconds(20)));
      EXPECT_EQ(1, reader.exitCode()) << reader.output();
      const std::string said = reader.output() + reader.errors();
      EXPECT_NE(said.find(file), std::string::npos) << said;
      EXPECT_TRUE(said.find("is not a regular file") != std::string::npos ||
                  said.find("no complete output of input_provider --check") != std::string::npos)
          << said;
    }
  }
}

}  // namespace
