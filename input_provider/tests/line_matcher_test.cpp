// The fast line matcher against the literal rule, on generated lines and
// recordings full of awkward shapes: both must give identical results.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input_provider/block_reader.h"
#include "input_provider/line_matcher.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::sameValue;

// Random pieces of recorded lines, ordinary ones and every kind of trap.
class CLineGenerator {
 public:
  // The tests pass fixed seeds, so a run of the same build draws the same lines again and a
  // failure can be repeated.
  explicit CLineGenerator(unsigned seed) : random_(seed) {}

  std::string code() {
    // One code in eight comes from the T table, whose codes have no entry in the M table that
    // these tests match against.
    if (pick(8) == 0) return g_ValueDescT[pick(kValuesTCount)].strName;
    return g_ValueDescM[pick(kValuesMCount)].strName;
  }

  std::string name() {
    static const char* const kSuffixes[] = {"_XQ001", "_XQ01", "XQ01"};
    const std::string c = code();
    // Twelve of the sixteen draws give an odd name and the other four a bare code, so ordinary
    // lines stay well represented.
    switch (pick(16)) {
      case 0:
        return c + kSuffixes[pick(3)];
      case 1:
        return c + kSuffixes[pick(3)] + kSuffixes[pick(3)];
      case 2:
        return std::string(kSuffixes[pick(3)]) + c;
      case 3:
        return c.substr(0, 9) + kSuffixes[pick(3)] + c.substr(9);  // joined by stripping
      case 4:
        // "10JEA10FG90_XQ01" is longer than a code, but its first twelve characters end in "_" and
        // are no code.
        return c.substr(0, 11) + "_XQ01";
      case 5:
        // With the suffix "XQ01" the added underscore completes "_XQ01", the same text as the case
        // above; the other two suffixes give a double underscore.
        return c.substr(0, 11) + "_" + kSuffixes[pick(3)];
      case 6:
        return "x" + c;
      case 7:
        return c + code();
      case 8:
        return c.substr(0, 11);
      case 9:
        return randomText("10JEACFGIMXQ_90#", 1 + pick(14));
      case 10:
        return "";
      case 11:
        return c + "_XQ0";
      default:
        return c;
    }
  }

  std::string value() {
    static const char* const kOdd[] = {"nan",
                                       "NAN",
                                       "1.#QNAN",
                                       "-1.#QNAN0",
                                       "abc",
                                       "",
                                       " 1.5",
                                       "+2",
                                       "1e5",
                                       "1E-3",
                                       "0x1p3",
                                       "inf",
                                       "-0",
                                       "1.",
                                       ".5",
                                       "-.5",
                                       "-",
                                       "3;4",
                                       "1.5XQ01",
                                       "7J",
                                       "XQ01",
                                       "_XQ01;5",
                                       "00000000000000000001.5",
                                       "9007199254740993",
                                       "9007199254740992",
                                       "18446744073709551617",
                                       "0.1000000000000000055511151231257827",
                                       "1e-320",
                                       "1.7976931348623157e309",
                                       "4.9e-324",
                                       "10JEA10FG909",
                                       "2\r",
                                       "-2.5\r",
                                       "\r",
                                       "5 ",
                                       "1,5"};
    // A quarter of the values are odd texts, a quarter hold a sensor code and half are plain
    // decimals. A code behind the first ';' shows whether both matchers treat it alike outside the
    // name.
    switch (pick(4)) {
      case 0:
        return kOdd[pick(sizeof kOdd / sizeof kOdd[0])];
      case 1:
        return code() + (pick(2) ? ";1" : "");
      default:
        return plainDecimal();
    }
  }

  // "[-]digits[.digits]" with up to 20 digits each side.
  std::string plainDecimal() {
    std::string text = pick(3) == 0 ? "-" : "";
    // Half the time the whole part has 1 to 4 digits, otherwise 1 to 20. The long ones can pass
    // 2^53, beyond which a double no longer holds every integer, so rounding must agree as well.
    text += randomText("0123456789", 1 + pick(pick(2) ? 4 : 20));
    // The fraction may come out with no digits, which gives texts such as "12." with a bare point
    // at the end.
    if (pick(4) != 0) text += "." + randomText("0123456789", pick(pick(2) ? 7 : 24));
    return text;
  }

  std::string dataLine() { return name() + ";" + value(); }

  // Returns 0 to bound - 1; bound is the divisor and must be above zero.
  int pick(int bound) { return static_cast<int>(random_() % static_cast<unsigned>(bound)); }

 private:
  std::string randomText(const char* alphabet, int length) {
    const std::string letters(alphabet);
    std::string text;
    for (int i = 0; i < length; ++i) text += letters[pick(static_cast<int>(letters.size()))];
    return text;
  }

  std::mt19937 random_;
};

// The value counts only when entry is not kNoEntry; without a match the comparison leaves it out.
struct MatchResult {
  int entry;
  double value;
};

TEST(LineMatcher, FastPathAgreesWithTheLiteralRuleOnGeneratedLines) {
  static const CCodeIndex index(g_ValueDescM, kValuesMCount);
  CLineGenerator generator(20240307);
  std::vector<std::string> lines;
  std::vector<std::array<bool, kValuesMCount>> openStates;
  for (int i = 0; i < 40000; ++i) {
    lines.push_back(generator.dataLine());
    std::array<bool, kValuesMCount> found{};
    const int density = generator.pick(3);  // none, some or most found already
    // A density of 0, 1 or 2 marks a slot as found when the draw is below 0, 4 or 8 of 10, so
    // about 0, 40 or 80 percent of the sensors are already taken.
    for (int e = 0; e < kValuesMCount; ++e) found[e] = generator.pick(10) < density * 4;
    openStates.push_back(found);
  }

  auto runAll = [&](bool literal, std::string& output) {
    std::vector<MatchResult> results;
    // One scratch string serves the whole run, so text left in it by one line would show up as a
    // wrong result on a later one.
    std::string scratch;
    testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool* found = openStates[i].data();
      MatchResult result{kNoEntry, 0.0};
      std::string line = lines[i];
      // dataLine puts a ';' into every line, so find always has a position to give. It is the
      // first one, even when the value holds another, as in "3;4".
      result.entry = literal
                         ? matchLineLiteral(line, g_ValueDescM, found, kValuesMCount, result.value)
                         : matchDataLine(line, line.find(';'), g_ValueDescM, found, kValuesMCount,
                                         index, scratch, result.value);
      results.push_back(result);
    }
    output = testing::internal::GetCapturedStdout();
    return results;
  };
  std::string fastOutput, literalOutput;
  const std::vector<MatchResult> fast = runAll(false, fastOutput);
  const std::vector<MatchResult> literal = runAll(true, literalOutput);

  int matched = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(literal[i].entry, fast[i].entry) << lines[i];
    if (literal[i].entry == kNoEntry) continue;
    ++matched;
    ASSERT_TRUE(sameValue(literal[i].value, fast[i].value))
        << lines[i] << ": " << literal[i].value << " vs " << fast[i].value;
  }
  EXPECT_EQ(literalOutput, fastOutput);
  // Agreement on lines that match nothing would prove little, so at least a quarter of the 40000
  // lines must reach a match.
  EXPECT_GT(matched, 10000);  // the generator reaches the matching paths
}

// The block reader as the rule is written: std::getline and the literal
// matcher.
class CLiteralBlockReader {
 public:
  // Returns kValuesMCount for a delivered block, counting the slots filled with NaN, and 0 when
  // the file has no line left. The caller sets the date in record.time beforehand, since the
  // seconds are added to it.
  int read(std::istream& file, TEmulationInputM& record) {
    found_.fill(false);
    int count = 0;
    long lines = 0;
    for (std::string line; std::getline(file, line);) {
      ++lines;
      if (line.find(';') == std::string::npos) {
        const long long seconds = std::strtoll(line.c_str(), nullptr, 10);
        // A header opens a block if none is open; otherwise it ends the open one and waits as the
        // start of the next. The lines "300" and "301" thus give an empty block at 300 with 301
        // pending.
        if (!bNewBlock_) {
          bNewBlock_ = true;
          lSec_ = seconds;
          continue;
        }
        // The ended block takes the old seconds, so they must be added before the new header
        // overwrites them.
        record.time.tv_sec += lSec_;
        lSec_ = seconds;
        return count + fillMissing(record);
      }
      double value = 0.0;
      const int entry = matchLineLiteral(line, g_ValueDescM, found_.data(), kValuesMCount, value);
      if (entry == kNoEntry) continue;
      found_[entry] = true;
      record.values[entry] = value;
      // A full block ends here without waiting for a header. Clearing the flag lets the next
      // header open a block; left set, that header would end an empty one.
      if (++count == kValuesMCount) {
        bNewBlock_ = false;
        record.time.tv_sec += lSec_;
        return count;
      }
    }
    // With nothing read, the state stays untouched, so a pending header survives the end of its
    // file and is carried into the next one.
    if (lines == 0) return count;
    // The file ended inside a block. One line is enough to get here, even one that matched no
    // sensor, and the slots not found become NaN.
    bNewBlock_ = false;
    record.time.tv_sec += lSec_;
    return count + fillMissing(record);
  }

 private:
  int fillMissing(TEmulationInputM& record) {
    int filled = 0;
    for (int i = 0; i < kValuesMCount; ++i) {
      if (!found_[i]) record.values[i] = std::nan(""), ++filled;
    }
    return filled;
  }
  std::array<bool, kValuesMCount> found_{};
  // The seconds and the flag last across calls and files, while found_ is reset by each call. Data
  // lines without a header therefore take the last seconds seen.
  long long lSec_ = 0;
  bool bNewBlock_ = false;
};

// A recording of a few blocks: headers of every shape, sensors shuffled,
// missing, repeated, mixed with generated lines; sometimes CRLF or cut.
std::string generatedRecording(CLineGenerator& generator) {
  // None of these holds a ';', so each is read as a header; the empty text and "abc" count as
  // second 0.
  static const char* const kHeaders[] = {"", "0", "3600", "-7", " 12", "+5x", "abc", "86399\r"};
  std::string text;
  const int blocks = 1 + generator.pick(4);
  for (int b = 0; b < blocks; ++b) {
    text += generator.pick(3) == 0 ? kHeaders[generator.pick(8)]
                                   : std::to_string(generator.pick(86400));
    text += "\n";
    std::vector<std::string> lines;
    for (int i = 0; i < kValuesMCount; ++i) {
      if (generator.pick(10) == 0) continue;
      lines.push_back(g_ValueDescM[i].strName + ";" + generator.plainDecimal());
    }
    for (int extra = generator.pick(12); extra > 0; --extra) lines.push_back(generator.dataLine());
    std::shuffle(lines.begin(), lines.end(), std::mt19937(generator.pick(1000)));
    for (const auto& line : lines) text += line + "\n";
  }
  // The cut may fall on any byte, inside a line too. The + 1 lets the full length be drawn, and a
  // draw of 0 gives an empty file.
  if (generator.pick(4) == 0) text.resize(generator.pick(static_cast<int>(text.size()) + 1));
  if (generator.pick(5) == 0) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    text = crlf;
  }
  return text;
}

TEST(LineMatcher, BlockReaderAgreesWithTheLiteralReaderOnGeneratedRecordings) {
  CBlockReaderM reader;
  CLiteralBlockReader reference;
  CLineGenerator generator(42);
  std::string fastOutput, literalOutput;
  int samples = 0;
  // Several recordings in a row, as a run of days: the readers' pending
  // headers carry from one to the next.
  for (int file = 0; file < 300; ++file) {
    const std::string text = generatedRecording(generator);
    std::istringstream fastFile(text), literalFile(text);
    for (int call = 0;; ++call) {
      TEmulationInputM fast{}, literal{};
      // A start other than zero tells adding the seconds from overwriting the time: header 3600
      // must give 1003600.
      fast.time.tv_sec = literal.time.tv_sec = 1000000;
      testing::internal::CaptureStdout();
      const int fastCount = reader.read_input_chunk_m(fastFile, &fast);
      fastOutput = testing::internal::GetCapturedStdout();
      testing::internal::CaptureStdout();
      const int literalCount = reference.read(literalFile, literal);
      literalOutput = testing::internal::GetCapturedStdout();
      ASSERT_EQ(literalCount, fastCount) << "file " << file << " call " << call << "\n" << text;
      ASSERT_EQ(literalOutput, fastOutput);
      ASSERT_EQ(literal.time.tv_sec, fast.time.tv_sec) << "file " << file << " call " << call;
      for (int i = 0; i < kValuesMCount; ++i) {
        ASSERT_TRUE(sameValue(literal.values[i], fast.values[i]))
            << "file " << file << " call " << call << " slot " << i;
      }
      // The counts were just found equal, so both readers are at the end of this recording.
      if (fastCount == 0) break;
      ++samples;
    }
  }
  EXPECT_GT(samples, 300);
}

}  // namespace
