// result_recorder --merge counts the rows it added and the records it kept
// apart separately, in the recorder's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "result_recorder/tests/result_records.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// Stores two shards that hold the same ten times, merges them through the real binary and checks
// that the printed summary and the merged database agree. The helper spaces its records 5 s apart,
// so no time repeats within a shard and every collision comes from the second one.
std::vector<CTirelOutputS> records(std::int64_t from, int count) {
  std::vector<CTirelOutputS> made;
  for (int i = 0; i < count; ++i) made.push_back(resultstest::makeRecord(from + 5 * i, 0));
  return made;
}

TEST(MergeCounts, RowsAddedAndRecordsKeptApartAreCountedApart) {
  TempDir dir;
  resultstest::store(dir / "a.sqlite", records(1709769600, 10));
  resultstest::store(dir / "b.sqlite", records(1709769600, 10));  // the same times again
  ChildProcess merge({RESULT_RECORDER_BIN, "--merge", "--overwrite", dir / "all.sqlite",
                      dir / "a.sqlite", dir / "b.sqlite"});
  ASSERT_TRUE(merge.wait(std::chrono::seconds(60)));
  EXPECT_EQ(0, merge.exitCode()) << merge.errors();
  EXPECT_EQ("Result recorder: merged 10 records of 2 shards into " + dir / "all.sqlite" +
                ", 10 of an already stored time kept apart (table superseded)\n",
            merge.output());
  // Twenty records went in; the ten set apart must not show up among the merged results.
  EXPECT_EQ(10u, resultstest::readAll(dir / "all.sqlite").size());
}

}  // namespace
