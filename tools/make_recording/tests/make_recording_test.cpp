// make_recording as a process: the files it writes must be what the replay
// program reads, the same for the same flags, and carry the transients,
// disturbed readings and overload stretches that an emulation run shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "tools/make_recording/plant_model.h"
#include "tools/make_recording/sensor_slots.h"

namespace {

using testsupport::ChildProcess;
using testsupport::lines;
using testsupport::readFile;
using testsupport::TempDir;

const std::string kGenerator = MAKE_RECORDING_BIN;

struct Block {
  long second = -1;
  std::map<std::string, std::string> values;  // sensor code (suffix removed) -> value text
};

// Splits a recorded file back into blocks: a line without a semicolon is a header and opens a new
// block, any other line adds one reading to the latest block. Values stay text, so the tests can
// tell "nan" and malformed numbers apart from readings.
std::vector<Block> readBlocks(const std::string& path) {
  std::vector<Block> blocks;
  for (const std::string& line : lines(readFile(path))) {
    const auto separator = line.find(';');
    if (separator == std::string::npos) {
      blocks.push_back({std::stol(line), {}});
      continue;
    }
    std::string code = line.substr(0, separator);
    // Only M lines carry the suffix; removing it lets the tests look up a sensor by its plain
    // code. The size check keeps a code that is nothing but the suffix from becoming empty.
    if (code.size() > 5 && code.compare(code.size() - 5, 5, "_XQ01") == 0)
      code.resize(code.size() - 5);
    // EXPECT does not stop the function, so the next line still has to guard back() against an
    // empty vector.
    EXPECT_FALSE(blocks.empty()) << "data line before the first header: " << line;
    // A code repeated within a block overwrites the earlier value, so the map would come out
    // smaller than the number of lines.
    if (!blocks.empty()) blocks.back().values[code] = line.substr(separator + 1);
  }
  return blocks;
}

struct GeneratorRun {
  int exitCode;
  std::string output;
};

// Runs the generator with --out already set to the test's folder, then the flags given. Tests that
// need no --out, or a different one, start ChildProcess themselves.
GeneratorRun generate(const TempDir& folder, std::vector<std::string> flags) {
  std::vector<std::string> argv{kGenerator, "--out", folder.path()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  ChildProcess generator(argv);
  generator.wait(std::chrono::seconds(60));
  return {generator.exitCode(), generator.output()};
}

TEST(MakeRecording, WritesOneFilePairPerDayAcrossMonthEnds) {
  TempDir folder;
  // 2024 is a leap year, so three days from 28 February must give the 28th, the 29th and 1 March.
  // A step of 600 seconds gives 86400 / 600 = 144 samples a day.
  const GeneratorRun generator =
      generate(folder, {"--days", "3", "--step", "600", "--start", "2024-02-28"});
  ASSERT_EQ(0, generator.exitCode) << generator.output;
  std::string expected;
  for (const char* day : {"2024_02_28", "2024_02_29", "2024_03_01"}) {
    for (const char* kind : {"M", "T"}) {
      expected += "wrote " + folder.path() + "/qbx1_" + day + kind + ".stress\n";
    }
  }
  // Compares the whole output, so the order counts too: day by day, M before T, then the summary
  // line.
  EXPECT_EQ(expected + "recorded 3 day(s), 144 samples per day\n", generator.output);

  const auto blocksM = readBlocks(folder / "qbx1_2024_02_29M.stress");
  const auto blocksT = readBlocks(folder / "qbx1_2024_02_29T.stress");
  ASSERT_EQ(144u, blocksM.size());
  ASSERT_EQ(144u, blocksT.size());
  for (std::size_t i = 0; i < blocksM.size(); ++i) {
    // Headers restart at 0 in each day's file: this is the second day, yet block 1 must read 600
    // and not 87000.
    EXPECT_EQ(static_cast<long>(i) * 600, blocksM[i].second);
    EXPECT_EQ(blocksM[i].second, blocksT[i].second);
    EXPECT_GE(blocksM[i].values.size(), kValuesMCount - 1);  // at most one line missing
    EXPECT_EQ(kValuesTCount, blocksT[i].values.size());
    for (const auto& [code, text] : blocksM[i].values) {
      char* end = nullptr;
      std::strtod(text.c_str(), &end);
      // strtod must consume the whole text. It accepts "nan" as well, so unreadable values pass
      // here while stray characters after a number do not.
      EXPECT_TRUE(*end == '\0' && !text.empty()) << code << ";" << text;
    }
  }
}

TEST(MakeRecording, SameFlagsGiveTheSameFilesAndTheSeedChangesThem) {
  TempDir first, second, other;
  ASSERT_EQ(0, generate(first, {"--days", "1", "--step", "300"}).exitCode);
  ASSERT_EQ(0, generate(second, {"--days", "1", "--step", "300"}).exitCode);
  ASSERT_EQ(0, generate(other, {"--days", "1", "--step", "300", "--seed", "2"}).exitCode);
  for (const char* name : {"qbx1_2024_03_07M.stress", "qbx1_2024_03_07T.stress"}) {
    EXPECT_EQ(readFile(first / name), readFile(second / name)) << name;
    // A different seed has to show in both files, not just in one of the pair.
    EXPECT_NE(readFile(first / name), readFile(other / name)) << name;
  }
}

// Noise moves every reading a little from the smooth recording, the same way
// for the same seed; level 0 is no noise at all.
TEST(MakeRecording, NoiseMovesEveryReadingDeterministically) {
  TempDir smooth, quiet, noisy, again;
  const std::vector<std::string> day = {"--days", "1", "--step", "600"};
  // Puts the common day flags ahead of the extra ones, so the four runs differ in nothing but the
  // noise level.
  auto with = [&day](std::vector<std::string> more) {
    more.insert(more.begin(), day.begin(), day.end());
    return more;
  };
  ASSERT_EQ(0, generate(smooth, day).exitCode);
  ASSERT_EQ(0, generate(quiet, with({"--noise", "0"})).exitCode);
  ASSERT_EQ(0, generate(noisy, with({"--noise", "1"})).exitCode);
  ASSERT_EQ(0, generate(again, with({"--noise", "1"})).exitCode);
  for (const char* name : {"qbx1_2024_03_07M.stress", "qbx1_2024_03_07T.stress"}) {
    SCOPED_TRACE(name);
    // An explicit level 0 must match the default byte for byte, which also shows that drawing the
    // added noise leaves the model's own sequence alone.
    EXPECT_EQ(readFile(smooth / name), readFile(quiet / name));
    EXPECT_EQ(readFile(noisy / name), readFile(again / name));
    const std::vector<Block> base = readBlocks(smooth / name);
    const std::vector<Block> moved = readBlocks(noisy / name);
    ASSERT_EQ(base.size(), moved.size());
    int changed = 0, readings = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      for (const auto& [code, text] : base[i].values) {
        // A "nan" has no number to compare. Lines missing from the base are not visited either,
        // while at() below throws if the noisy run lacks a line the base has, so both runs must
        // disturb the same readings.
        if (text == "nan") continue;
        ++readings;
        const double shift = std::stod(moved[i].values.at(code)) - std::stod(text);
        changed += shift != 0.0;
        // The widest added noise is 0.3, and rounding both texts to four decimals can add at most
        // 0.0001, so 0.31 leaves a small margin.
        EXPECT_LE(std::fabs(shift), 0.31) << code << " at " << base[i].second;
      }
    }
    // Not every reading has to change, as a small noise value can round away. With 144 samples of
    // 62 readings, 8928 less the few disturbed ones, a little over 8000 must differ.
    EXPECT_GT(changed, readings * 9 / 10);
  }
}

// Missing lines and "nan" readings appear every day, but never near the end of
// a day, whose last sample the day's protocol reports on.
TEST(MakeRecording, DisturbsAFewReadingsEveryDayAwayFromItsEnd) {
  TempDir folder;
  ASSERT_EQ(0, generate(folder, {"--days", "2", "--step", "60"}).exitCode);
  for (const char* day : {"2024_03_07", "2024_03_08"}) {
    SCOPED_TRACE(day);
    int missing = 0, unreadable = 0;
    for (const Block& block : readBlocks(folder / ("qbx1_" + std::string(day) + "M.stress"))) {
      // A block short of the full count has lost a line. The M files are searched only for missing
      // lines and the T files only for "nan", and the two counts are added up for the day.
      if (block.values.size() == kValuesMCount) continue;
      ++missing;
      EXPECT_GE(block.second, 3600);
      EXPECT_LT(block.second, 22 * 3600);
    }
    for (const Block& block : readBlocks(folder / ("qbx1_" + std::string(day) + "T.stress"))) {
      for (const auto& [code, text] : block.values) {
        if (text != "nan") continue;
        ++unreadable;
        EXPECT_GE(block.second, 3600);
        EXPECT_LT(block.second, 22 * 3600);
      }
    }
    // A range and not an exact count: each day must show at least 3 disturbed readings and no more
    // than the model's limit of 6.
    EXPECT_GE(missing + unreadable, 3);
    EXPECT_LE(missing + unreadable, CPlantModel::kDisturbancesPerDay);
  }
}

// The support faults show in the deflection of their loop, and only there.
TEST(MakeRecording, OverloadStretchesShiftTheirLoopsDeflection) {
  TempDir folder;
  ASSERT_EQ(0, generate(folder, {"--days", "2", "--step", "60"}).exitCode);
  std::vector<Block> blocks = readBlocks(folder / "qbx1_2024_03_07M.stress");
  const auto day2 = readBlocks(folder / "qbx1_2024_03_08M.stress");
  for (Block block : day2) {
    // Puts day 2 on the recording's time scale, which the stretches use. The second stretch runs
    // from 84000 to 88200, across midnight, so 00:10 of day 2 becomes 87000 and falls inside it.
    block.second += 86400;
    blocks.push_back(block);
  }
  // Indexed by loop, as in COverloadStretch::loop. One transverse deflection sensor stands for
  // each loop.
  const std::string codes[4] = {"10JEA10FG909", "10JEA20FG909", "10JEA30FG909", "10JEA40FG909"};
  for (const Block& block : blocks) {
    for (int loop = 0; loop < 4; ++loop) {
      // The reading may be one of the disturbed ones whose line was left out.
      if (!block.values.count(codes[loop])) continue;
      bool inFault = false, onEdge = false;  // edges take five minutes
      for (const COverloadStretch& stretch : kOverloadStretches) {
        if (stretch.loop != loop || block.second < stretch.start || block.second > stretch.end)
          continue;
        // Only the part between the edges counts as full fault: for the stretch from 50400 to
        // 52800 that is 50700 to 52500.
        inFault |= block.second >= stretch.start + 300 && block.second <= stretch.end - 300;
        // Inside the stretch but within five minutes of either end. The shift is then only partly
        // applied, so neither limit below is checked.
        onEdge |= !inFault;
      }
      const double deflection = std::stod(block.values.at(codes[loop]));
      if (inFault) {
        // The shift is -38, so this holds as long as the undisturbed deflection stays under 18.
        // Outside the stretches the same sensor must read above zero, which keeps the two states
        // well apart.
        EXPECT_LT(deflection, -20.0) << codes[loop] << " at " << block.second;
      } else if (!onEdge) {
        EXPECT_GT(deflection, 0.0) << codes[loop] << " at " << block.second;
      }
    }
  }
}

// A day at one sample a second is the size users replay.
TEST(MakeRecording, WritesAFullDayAtOneSamplePerSecond) {
  TempDir folder;
  ASSERT_EQ(0, generate(folder, {"--days", "1"}).exitCode);
  // Opened at the end, so tellg() gives the file size without reading it all.
  std::ifstream fileM(folder / "qbx1_2024_03_07M.stress", std::ios::binary | std::ios::ate);
  ASSERT_GT(static_cast<long>(fileM.tellg()), 100'000'000L);  // about 110 MB
  // At about 110 MB for 86400 samples a block takes roughly 1300 bytes, so the last 2000 hold the
  // final block with its header.
  fileM.seekg(-2000, std::ios::end);
  const std::string tail(std::istreambuf_iterator<char>(fileM), {});
  // The leading newline makes the match start at a whole header line. The last sample of a
  // one-second day is 86399, and the first M sensor must follow it directly.
  EXPECT_NE(std::string::npos, tail.find("\n86399\n10JEA10FG909_XQ01;"));
  EXPECT_EQ('\n', tail.back());
}

TEST(MakeRecording, RefusesBadFlags) {
  struct Case {
    std::vector<std::string> flags;
    std::string problem;
  };
  // Covers values just outside a range (step 0 and 86401), trailing characters, an impossible
  // month, a date before 1970, a flag without its value and an unknown flag. The message must
  // quote the value as it was given.
  const Case cases[] = {
      {{"--days", "0"}, "invalid value for --days: \"0\""},
      {{"--step", "0"}, "invalid value for --step: \"0\""},
      {{"--step", "86401"}, "invalid value for --step: \"86401\""},
      {{"--step", "5s"}, "invalid value for --step: \"5s\""},
      {{"--start", "2024-13-01"}, "invalid value for --start: \"2024-13-01\""},
      {{"--start", "1969-12-31"}, "invalid value for --start: \"1969-12-31\""},
      {{"--seed", "-1"}, "invalid value for --seed: \"-1\""},
      {{"--noise", "-0.5"}, "invalid value for --noise: \"-0.5\""},
      {{"--noise", "loud"}, "invalid value for --noise: \"loud\""},
      {{"--days"}, "missing value after --days"},
      {{"--colour", "red"}, "unknown flag --colour"},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const GeneratorRun generator = generate(folder, c.flags);
    EXPECT_EQ(1, generator.exitCode);
    EXPECT_EQ("incorrect input parameters: " + c.problem + "\nusage:\n" + kGenerator +
                  " --out DIR [--days N] [--step SECONDS] [--start YYYY-MM-DD] [--seed N] [--noise "
                  "LEVEL]\n",
              generator.output);
  }
  // All cases share this folder, so a run that went on to record the default first day despite its
  // bad flag would leave text here.
  EXPECT_EQ("", readFile(folder / "qbx1_2024_03_07M.stress"));
}

// Without --out nothing is written to the current folder; --help answers
// wherever it stands and names every flag with its default.
TEST(MakeRecording, NeedsAnOutputFolderAndExplainsItsFlags) {
  // Started directly because generate() would add --out. The step of 86400 is valid and means one
  // sample a day, so the missing folder is the only thing wrong.
  ChildProcess bare({kGenerator, "--days", "1", "--step", "86400"});
  ASSERT_TRUE(bare.wait());
  EXPECT_EQ(1, bare.exitCode());
  EXPECT_EQ("incorrect input parameters: no --out DIR given\nusage:\n" + kGenerator +
                " --out DIR [--days N] [--step SECONDS] [--start YYYY-MM-DD] [--seed N] [--noise "
                "LEVEL]\n",
            bare.output());
  EXPECT_FALSE(testsupport::fileExists("qbx1_2024_03_07M.stress"));

  // In the second case the invalid --days 0 comes before -h, and help must still win with exit
  // code 0.
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--help"}, {"--days", "0", "-h"}}) {
    std::vector<std::string> argv{kGenerator};
    argv.insert(argv.end(), flags.begin(), flags.end());
    ChildProcess help(argv);
    ASSERT_TRUE(help.wait());
    EXPECT_EQ(0, help.exitCode());
    const std::string text = help.output();
    // Position 0 means the usage text comes first, with no error message ahead of it.
    EXPECT_EQ(0u, text.find("usage:\n" + kGenerator + " --out DIR")) << text;
    for (const char* expected : {"--out DIR", "(default 2)", "(default 1:", "(default 2024-03-07)",
                                 "--seed N            seed of the sensor noise (default 1)"}) {
      EXPECT_NE(std::string::npos, text.find(expected)) << expected;
    }
  }
}

TEST(MakeRecording, ReportsAFolderItCannotCreate) {
  TempDir folder;
  // A regular file stands where a parent folder is needed, so creating the folder fails whatever
  // the user's permissions are.
  testsupport::writeFile(folder / "plain", "");
  ChildProcess generator({kGenerator, "--out", folder / "plain/recording"});
  ASSERT_TRUE(generator.wait());
  EXPECT_EQ(1, generator.exitCode());
  EXPECT_EQ("cannot create folder " + (folder / "plain/recording") + ": Not a directory\n",
            generator.output());
}

}  // namespace
