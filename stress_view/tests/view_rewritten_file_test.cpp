// stress_view while its database file is cut short or written over in
// place (the way `truncate` and `cp` change a file: the same inode) during
// reads of a whole day: the view keeps running, answers, and says the file
// changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/file_descriptor.h"
#include "common/testing/scoped_time_zone.h"
#include "stress_view/tests/view_fixture.h"

namespace {

using testsupport::TempDir;
using testsupport::waitUntil;
using namespace viewtest;

constexpr std::int64_t kDayStart = 1700006400;  // 2023-11-15 00:00:00 UTC

// Writes content over the file in place, as cp does: truncated, then
// written, the same inode all along.
void writeInPlace(const std::string& path, const std::string& content) {
  CFileDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC));
  ASSERT_TRUE(file.valid());
  ASSERT_EQ(::write(file.get(), content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
}

TEST(ViewRewrittenFile, KeepsRunningWhenTheFileShrinksOrIsWrittenOverDuringReads) {
  testsupport::ScopedTimeZone zone("UTC");
  TempDir dir;
  const std::string path = dir / "r.db";
  writeRecords(path, kDayStart, kDayStart + 30000);
  writeRecords(dir / "other.db", kDayStart, kDayStart + 600);
  const std::string full = testsupport::readFile(path);
  const std::string other = testsupport::readFile(dir / "other.db");
  RunningView view(path, "3600");
  ASSERT_GT(view.port(), 0) << view.process().errors();

  // Six clients read the whole day (some 5 MB of file) over and over.
  std::atomic<bool> reading{true};
  std::atomic<int> answered{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) {
    readers.emplace_back([&] {
      while (reading) {
        if (get(view.port(), "/day/2023-11-15").status != 0) ++answered;
      }
    });
  }
  bool answering = true;
  for (int round = 0; round < 3 && answering; ++round) {
    const int before = answered;
    answering = waitUntil([&] { return answered > before; }, std::chrono::seconds(60));
    EXPECT_TRUE(answering) << round;
    EXPECT_EQ(::truncate(path.c_str(), 1 << 20), 0);
    if (round < 2) {
      writeInPlace(path, other);
      writeInPlace(path, full);
    }
  }
  reading = false;
  for (auto& reader : readers) reader.join();
  ASSERT_TRUE(view.process().running()) << view.process().errors();

  // The live page names the change; with the file whole again it reads it.
  EXPECT_TRUE(waitUntil([&] {
    return get(view.port(), "/api/now").body.find("the file changed") != std::string::npos;
  })) << get(view.port(), "/api/now").body;
  writeInPlace(path, full);
  EXPECT_TRUE(waitUntil([&] {
    return get(view.port(), "/api/now").body.find("\"database\":\"open\"") != std::string::npos;
  })) << get(view.port(), "/api/now").body;
  EXPECT_EQ(get(view.port(), "/day/2023-11-15").status, 200);
  EXPECT_TRUE(view.process().running());
}

}  // namespace
