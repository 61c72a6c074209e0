/*
 * Builds small day files from lists of seconds, runs them through CDayPairing and compares the
 * ordered mix of samples and report lines with the expected one. The replay helper turns a run of
 * days into one event list, with two block readers serving the whole run and fresh streams and a
 * fresh pairing for each day. The table test covers gaps, disorder, repeated seconds and empty
 * files; the last test covers many blocks of one second.
 */
#include "input_provider/block_pairing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::blockM;
using replaytest::blockT;

constexpr std::int64_t kDay1 = 17763 * 86400;  // 2018-08-20, UTC midnight

std::string blocksM(std::initializer_list<std::int64_t> seconds) {
  std::string text;
  for (const std::int64_t second : seconds) text += blockM(second);
  return text;
}
std::string blocksT(std::initializer_list<std::int64_t> seconds) {
  std::string text;
  for (const std::int64_t second : seconds) text += blockT(second);
  return text;
}
// M blocks whose first sensor is dead (its line missing): each block then
// ends only at the next header.
std::string deadSensorM(std::initializer_list<std::int64_t> seconds) {
  // For a block starting "600\n", firstLine is 4, and the erase runs from there through the next
  // line feed, so the header and the other sensor lines stay as they were.
  std::string text;
  for (const std::int64_t second : seconds) {
    std::string block = blockM(second);
    const std::size_t firstLine = block.find('\n') + 1;
    block.erase(firstLine, block.find('\n', firstLine) + 1 - firstLine);
    text += block;
  }
  return text;
}

struct SDay {
  std::string m, t;
};

// What a run of days gives, in order: "sample D:S" for each sample of day D
// at second S (after checking that its M and T values are those recorded at
// S), and every report line, with the files named "M<D>" and "T<D>".
std::vector<std::string> replay(const std::vector<SDay>& days) {
  std::vector<std::string> events;
  // The readers live outside the day loop because a header left pending at the end of one file has
  // to reach the next day's file; readers made per day would lose the carried-over case.
  CBlockReaderM readerM;
  CBlockReaderT readerT;
  for (std::size_t d = 0; d < days.size(); ++d) {
    // Days are consecutive: index 0 is kDay1 and index 1 starts 86400 seconds later. Subtracting
    // date from a sample's time below gives back the second written in its header.
    const std::int64_t date = kDay1 + static_cast<std::int64_t>(d) * 86400;
    std::istringstream fileM(days[d].m);
    std::istringstream fileT(days[d].t);
    const std::string pathM = "M" + std::to_string(d + 1);
    const std::string pathT = "T" + std::to_string(d + 1);
    // Report lines go into the same vector as the samples, so the expected lists also fix when a
    // line is reported, not just its text.
    CDayPairing pairing(readerM, readerT, fileM, fileT, pathM, pathT, date,
                        [&](const std::string& line) { events.push_back(line); });
    CTirelInput sample{};
    while (pairing.next(sample)) {
      const std::int64_t second = sample.time.tv_sec - date;
      events.push_back("sample " + std::to_string(d + 1) + ":" + std::to_string(second));
      // Slot 1 is checked for M because deadSensorM removes the line of slot 0; the T blocks are
      // whole, so their slot 0 will do.
      EXPECT_TRUE(replaytest::sameValue(replaytest::sampleValue(second, 1), sample.valuesM[1]))
          << events.back();
      EXPECT_TRUE(replaytest::sameValue(replaytest::sampleValue(second, 0), sample.valuesT[0]))
          << events.back();
    }
    // Called after next() has run out, so whatever it reports lands behind this day's samples and
    // ahead of the next day's events.
    pairing.finish();
  }
  return events;
}

// One row of the table: the days to run and the exact events they must give; the name is printed
// when the row fails.
struct SCase {
  const char* name;
  std::vector<SDay> days;
  std::vector<std::string> events;
};

TEST(BlockPairing, EachBlockCostsAtMostItself) {
  // These endings name M1 and T1, the paths replay gives the first day, so a drop expected on a
  // later day would need its own text.
  const std::string droppedM1 = " of M1: no block of the same second in T1";
  const std::string droppedT1 = " of T1: no block of the same second in M1";
  const SCase cases[] = {
      {"in step",
       {{blocksM({0, 600, 1200}), blocksT({0, 600, 1200})}},
       {"sample 1:0", "sample 1:600", "sample 1:1200"}},
      {"an M block missing",
       {{blocksM({0, 1200}), blocksT({0, 600, 1200})}},
       {"sample 1:0", "sample 1:1200", "dropped blocks of seconds 600 to 600" + droppedT1}},
      {"T blocks missing, the stretch named before the sample that ends it",
       {{blocksM({0, 600, 1200, 1800}), blocksT({0, 1800})}},
       {"sample 1:0", "dropped blocks of seconds 600 to 1200" + droppedM1, "sample 1:1800"}},
      {"the M file longer: its tail named at its end",
       {{blocksM({0, 600, 1200}), blocksT({0})}},
       {"sample 1:0", "dropped blocks of seconds 600 to 1200" + droppedM1}},
      {"a dead sensor and a T file two blocks shorter cost the next day nothing",
       {{deadSensorM({0, 600, 1200, 1800}), blocksT({0, 600})},
        {deadSensorM({0, 600, 1200}), blocksT({0, 600, 1200})}},
       {"sample 1:0", "sample 1:600", "dropped blocks of seconds 1200 to 1800" + droppedM1,
        "sample 2:0", "sample 2:600", "sample 2:1200"}},
      {"a stale header carried from a file cut after it",
       {{deadSensorM({0, 600}) + "86390\n", blocksT({0, 600})},
        {blocksM({0, 600, 1200}), blocksT({0, 600, 1200})}},
       {"sample 1:0", "sample 1:600",
        "dropped block of second 86390 carried over from the previous file into M2", "sample 2:0",
        "sample 2:600", "sample 2:1200"}},
      {"M blocks out of order are sent in the M file's order",
       {{blocksM({0, 1200, 600, 1800}), blocksT({0, 600, 1200, 1800})}},
       {"sample 1:0", "sample 1:1200", "sample 1:600", "sample 1:1800"}},
      {"T blocks out of order",
       {{blocksM({0, 600, 1200}), blocksT({1200, 0, 600})}},
       {"sample 1:0", "sample 1:600", "sample 1:1200"}},
      {"an out-of-order stray block costs only itself",
       {{blocksM({0, 600, 86000, 1200}), blocksT({0, 600, 1200})}},
       {"sample 1:0", "sample 1:600", "dropped blocks of seconds 86000 to 86000" + droppedM1,
        "sample 1:1200"}},
      {"a second written twice in M",
       {{blocksM({0, 600, 600, 1200}), blocksT({0, 600, 1200})}},
       {"sample 1:0", "sample 1:600", "dropped blocks of seconds 600 to 600" + droppedM1,
        "sample 1:1200"}},
      {"a second written twice in both pairs twice",
       {{blocksM({0, 600, 600}), blocksT({0, 600, 600})}},
       {"sample 1:0", "sample 1:600", "sample 1:600"}},
      {"a second written twice in T",
       {{blocksM({0, 600, 1200}), blocksT({0, 600, 600, 1200})}},
       {"sample 1:0", "sample 1:600", "sample 1:1200",
        "dropped blocks of seconds 600 to 600" + droppedT1}},
      {"dropped seconds going back start a new line",
       {{blocksM({0, 1200, 600}), blocksT({0})}},
       {"sample 1:0", "dropped blocks of seconds 1200 to 1200" + droppedM1,
        "dropped blocks of seconds 600 to 600" + droppedM1}},
      {"an empty T file sends nothing and names the M blocks it leaves unpaired",
       {{blocksM({0, 600}), ""}, {blocksM({0}), blocksT({0})}},
       {"dropped blocks of seconds 0 to 600" + droppedM1, "sample 2:0"}},
      {"an empty T file carries nothing from inside its M file into the next day",
       {{deadSensorM({0, 600, 1200}), ""}, {blocksM({0, 600}), blocksT({0, 600})}},
       {"dropped blocks of seconds 0 to 1200" + droppedM1, "sample 2:0", "sample 2:600"}},
      {"an empty M file names the T blocks it leaves unpaired",
       {{"", blocksT({0, 600})}, {blocksM({0}), blocksT({0})}},
       {"dropped blocks of seconds 0 to 600" + droppedT1, "sample 2:0"}},
  };
  // Each call of replay makes its own readers, so no row inherits a pending header from the row
  // before it.
  for (const SCase& c : cases) {
    EXPECT_EQ(c.events, replay(c.days)) << c.name;
  }
}

TEST(BlockPairing, SurplusBlocksOfOneSecondAreCountedNotKept) {
  std::string t;
  // Six T blocks meet one M block of the same second. Four are kept and 6 - 4 = 2 are counted as
  // dropped; one of the four pairs with the M block, and those left over share the single line
  // "600 to 600".
  for (int i = 0; i < 6; ++i) t += blockT(600);
  EXPECT_EQ((std::vector<std::string>{
                "dropped 2 block(s) of T1: more than 4 blocks of one second", "sample 1:600",
                "dropped blocks of seconds 600 to 600 of T1: no block of the same second in M1"}),
            replay({{blocksM({600}), t}}));
}

}  // namespace
