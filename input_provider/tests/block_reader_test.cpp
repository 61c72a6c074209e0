#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "input_provider/block_reader.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::blockM;
using replaytest::blockT;
using replaytest::sameValue;
using replaytest::sampleValue;

constexpr std::int64_t kDate = 1534723200;  // 20 August 2018, as a file name gives it

struct BlockM {
  int count;
  TEmulationInputM record;
};

// Reads the next M block the way the driver does: date first.
BlockM nextM(CBlockReaderM& reader, std::istream& file) {
  BlockM block{};
  block.record.time.tv_sec = kDate;
  block.count = reader.read_input_chunk_m(file, &block.record);
  return block;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Checks the values of a block written by blockM(seconds); `missing` slots NaN.
void expectBlock(const BlockM& block, std::int64_t seconds, const std::vector<int>& missing = {}) {
  EXPECT_EQ(kValuesMCount, block.count);
  EXPECT_EQ(kDate + seconds, block.record.time.tv_sec);
  for (int i = 0; i < kValuesMCount; ++i) {
    const bool isMissing = std::find(missing.begin(), missing.end(), i) != missing.end();
    if (isMissing) {
      EXPECT_TRUE(std::isnan(block.record.values[i])) << "slot " << i;
    } else {
      EXPECT_EQ(sampleValue(seconds, i), block.record.values[i]) << "slot " << i;
    }
  }
}

// Each test starts with a fresh reader, as the program does.
class BlockReader : public ::testing::Test {
 protected:
  BlockM nextM(std::istream& file) { return ::nextM(reader, file); }

  CBlockReaderM reader;
};

TEST_F(BlockReader, DeliversOneSamplePerBlockThenZero) {
  std::istringstream file(blockM(3600) + blockM(3601));
  expectBlock(nextM(file), 3600);
  expectBlock(nextM(file), 3601);
  BlockM end = nextM(file);
  EXPECT_EQ(0, end.count);
  EXPECT_EQ(kDate, end.record.time.tv_sec);  // left as the caller set it
}

TEST_F(BlockReader, MissingSensorsBecomeNaNAndTheNextHeaderIsKept) {
  std::vector<std::string> first = testsupport::lines(blockM(7200));
  first.resize(1 + 40);  // header and the first 40 sensors
  std::istringstream file(joinLines(first) + blockM(7201));
  std::vector<int> missing;
  for (int i = 40; i < kValuesMCount; ++i) missing.push_back(i);
  expectBlock(nextM(file), 7200, missing);
  expectBlock(nextM(file), 7201);
  EXPECT_EQ(0, nextM(file).count);
}

TEST_F(BlockReader, ShuffledLinesSuffixesAndUnknownLinesFillTheRightSlots) {
  std::vector<std::string> lines = testsupport::lines(blockM(5));
  std::vector<std::string> data(lines.begin() + 1, lines.end());
  data[0] = "10JEA10FG909_XQ01;" + data[0].substr(13);
  data[1] = "10JEA10FG919_XQ001;" + data[1].substr(13);
  data[2] = "10JEA20FG909XQ01;" + data[2].substr(13);
  data.push_back("10JEC11FM901;99");  // a T sensor in an M file
  data.push_back("garbage;1");
  data.push_back("ZZZ");  // would be a header: keep it out of this block
  data.pop_back();
  std::shuffle(data.begin(), data.end(), std::mt19937(7));
  data.insert(data.begin(), lines[0]);
  std::istringstream file(joinLines(data));
  expectBlock(nextM(file), 5);
}

TEST_F(BlockReader, DuplicateSensorKeepsTheFirstValue) {
  std::vector<std::string> lines = testsupport::lines(blockM(9));
  lines.insert(lines.begin() + 2, "10JEA10FG909;-1");  // after the real first line
  std::istringstream file(joinLines(lines));
  expectBlock(nextM(file), 9);
  EXPECT_EQ(0, nextM(file).count);
}

TEST_F(BlockReader, NaNMarksGiveNaNAndOnlyTheQNaNMarkReports) {
  std::vector<std::string> lines = testsupport::lines(blockM(1));
  lines[1] = "10JEA10FG909;1.#QNAN";
  lines[2] = "10JEA10FG919;nan";
  lines[3] = "10JEA20FG909;abc";
  std::istringstream file(joinLines(lines));
  testing::internal::CaptureStdout();
  const BlockM block = nextM(file);
  EXPECT_EQ("NaN values in file 1.#QNAN\nReturn value nan\nstrDataFromLine = 1.#QNAN\n",
            testing::internal::GetCapturedStdout());
  expectBlock(block, 1, {0, 1, 2});
}

TEST_F(BlockReader, EmptyLineIsAHeaderOfSecondZero) {
  std::istringstream file(blockM(3600) + "\n" + blockM(0).substr(2));  // drop "0\n"
  expectBlock(nextM(file), 3600);
  expectBlock(nextM(file), 0);
}

TEST_F(BlockReader, HeaderSecondsAreReadLikeAnInteger) {
  struct Case {
    const char* header;
    std::int64_t seconds;
  };
  for (const Case& c : {Case{"  42", 42}, Case{"-5", -5}, Case{"+7 seconds", 7},
                        Case{"12:00:00", 12}, Case{"time", 0}, Case{"3600\r", 3600}}) {
    CBlockReaderM fresh;
    std::vector<std::string> lines = testsupport::lines(blockM(0));
    lines[0] = c.header;
    std::istringstream file(joinLines(lines));
    const BlockM block = ::nextM(fresh, file);
    EXPECT_EQ(kDate + c.seconds, block.record.time.tv_sec) << c.header;
  }
}

TEST_F(BlockReader, FileEndingMidBlockDeliversItThenZero) {
  std::vector<std::string> lines = testsupport::lines(blockM(60));
  lines.resize(1 + 20);
  std::string text = joinLines(lines);
  text.pop_back();  // the last line has no line feed: still a line
  std::istringstream file(text);
  std::vector<int> missing;
  for (int i = 20; i < kValuesMCount; ++i) missing.push_back(i);
  expectBlock(nextM(file), 60, missing);
  EXPECT_EQ(0, nextM(file).count);
}

TEST_F(BlockReader, DataBeforeAnyHeaderFormsABlockAtTheLastSeconds) {
  std::string data = blockM(0).substr(2);  // the lines of a block, no header
  std::istringstream file(data);
  expectBlock(nextM(file), 0);
}

TEST_F(BlockReader, CarriageReturnsStayInLinesWithoutHarm) {
  std::string text = blockM(11);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::istringstream file(crlf);
  expectBlock(nextM(file), 11);
  EXPECT_EQ(0, nextM(file).count);
}

void expectAllNaN(const BlockM& block, std::int64_t seconds) {
  EXPECT_EQ(kValuesMCount, block.count);
  EXPECT_EQ(kDate + seconds, block.record.time.tv_sec);
  for (double value : block.record.values) EXPECT_TRUE(std::isnan(value));
}

TEST_F(BlockReader, PendingHeaderOfAFileIsHandedToTheNextFile) {
  // "300" starts a block that the header "301" ends: an empty block at 300,
  // with 301 pending.
  std::istringstream cut("300\n" + blockM(301));
  expectAllNaN(nextM(cut), 300);
  // The driver stops here (say the day's T file ended) and opens the next
  // day: its first header ends the pending block.
  std::istringstream next(blockM(400));
  expectAllNaN(nextM(next), 301);
  expectBlock(nextM(next), 400);
}

TEST_F(BlockReader, EveryCutOfARecordingDeliversWhatItHolds) {
  const std::vector<std::string> lines = testsupport::lines(blockM(10) + blockM(20));
  const std::size_t blockLines = 1 + kValuesMCount;
  for (std::size_t kept = 0; kept <= lines.size(); ++kept) {
    CBlockReaderM fresh;
    std::istringstream file(
        joinLines(std::vector<std::string>(lines.begin(), lines.begin() + kept)));
    std::vector<BlockM> blocks;
    for (BlockM block = ::nextM(fresh, file); block.count != 0; block = ::nextM(fresh, file)) {
      blocks.push_back(block);
    }
    SCOPED_TRACE("lines kept: " + std::to_string(kept));
    ASSERT_EQ(kept == 0 ? 0u : kept <= blockLines ? 1u : 2u, blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::size_t present = std::min(kValuesMCount + 0ul, kept - 1 - b * blockLines);
      std::vector<int> missing;
      for (int i = static_cast<int>(present); i < kValuesMCount; ++i) missing.push_back(i);
      expectBlock(blocks[b], b == 0 ? 10 : 20, missing);
    }
  }
}

TEST_F(BlockReader, LongRecordingsAndHugeLinesCrossReadChunks) {
  std::string text;
  for (int second = 0; second < 600; ++second) {
    text += blockM(second);
    if (second == 300) text.insert(text.size() - 10, std::string(700000, 'x'));  // in a value
  }
  std::istringstream file(text);
  for (int second = 0; second < 600; ++second) {
    const BlockM block = nextM(file);
    ASSERT_EQ(kValuesMCount, block.count) << second;
    ASSERT_EQ(kDate + second, block.record.time.tv_sec);
    if (second != 300) expectBlock(block, second);
  }
  EXPECT_EQ(0, nextM(file).count);
}

// The reader takes a day in chunks of 256 KiB; ordinary lines are read
// straight from a chunk, so the one a chunk ends in is cut at every byte
// here (leading zeros of the first header move it), with LF and CRLF ends.
TEST_F(BlockReader, ALineCutAtAnyByteByTheReadChunksEdgeKeepsItsValue) {
  constexpr int kBlocks = 300;  // about 300 KB, past the first chunk
  std::string day;
  for (int second = 0; second < kBlocks; ++second) day += blockM(second);
  std::string crlfDay;
  for (char c : day) crlfDay += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string* text : {&day, &crlfDay}) {
    for (std::size_t shift = 0; shift < 26; ++shift) {
      SCOPED_TRACE((text == &day ? "LF, shift " : "CRLF, shift ") + std::to_string(shift));
      CBlockReaderM fresh;
      std::istringstream file(std::string(shift, '0') + *text);
      for (int second = 0; second < kBlocks; ++second) {
        const BlockM block = ::nextM(fresh, file);
        ASSERT_EQ(kValuesMCount, block.count) << second;
        for (int i = 0; i < kValuesMCount; ++i) {
          ASSERT_EQ(sampleValue(second, i), block.record.values[i]) << second << " slot " << i;
        }
      }
      EXPECT_EQ(0, ::nextM(fresh, file).count);
    }
  }
}

TEST_F(BlockReader, ANewStreamNeverSeesAnotherStreamsReadAhead) {
  auto first = std::make_unique<std::istringstream>(blockM(1) + blockM(2) + blockM(3));
  expectBlock(nextM(*first), 1);  // the reader has read blocks 2 and 3 ahead
  first.reset();                  // the driver closes a day early
  std::istringstream second("5\n" + blockM(6));
  expectAllNaN(nextM(second), 5);
  expectBlock(nextM(second), 6);
  EXPECT_EQ(0, nextM(second).count);
}

TEST_F(BlockReader, TReaderDeliversThirteenValuesWithItsOwnState) {
  CBlockReaderT readerT;
  std::istringstream fileT(blockT(3600) + blockT(3601));
  std::istringstream fileM(blockM(7));
  TEmulationInputT recordT{};
  ASSERT_EQ(kValuesTCount, readerT.read_input_chunk_t(fileT, &recordT));
  EXPECT_EQ(3600, recordT.time.tv_sec);
  for (int j = 0; j < kValuesTCount; ++j) EXPECT_EQ(sampleValue(3600, j), recordT.values[j]);
  expectBlock(nextM(fileM), 7);  // M's state is separate
  recordT.time = {};
  ASSERT_EQ(kValuesTCount, readerT.read_input_chunk_t(fileT, &recordT));
  EXPECT_EQ(3601, recordT.time.tv_sec);
  EXPECT_EQ(0, readerT.read_input_chunk_t(fileT, &recordT));
}

TEST_F(BlockReader, ReadersOfOneKindShareNothing) {
  // `reader` ends a block on the next header (301 pending) and holds the
  // rest of its file read ahead; a second reader meanwhile starts a file of
  // its own from the beginning, as at program start.
  std::istringstream cut("300\n" + blockM(301) + blockM(302));
  expectAllNaN(nextM(cut), 300);
  CBlockReaderM other;
  std::istringstream fresh(blockM(5));
  expectBlock(::nextM(other, fresh), 5);
  EXPECT_EQ(0, ::nextM(other, fresh).count);
  // The first reader goes on where it was, with its own header and lines.
  expectBlock(nextM(cut), 301);
  expectBlock(nextM(cut), 302);
  EXPECT_EQ(0, nextM(cut).count);
}

}  // namespace
