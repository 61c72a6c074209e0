// The carry chain on tables of worker passes: how far the passes take it,
// which days started from the run's carry, and which files it must read
// itself because no worker read them from the right carry.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "stress_reanalyze/carry_chain.h"

namespace {

// A carry told by one number: an M block pending since second n.
SFileCarry carry(std::int64_t n) {
  SFileCarry value;
  value.m.seconds = n;
  value.m.pendingHeader = n != 0;
  return value;
}

SFilePass pass(std::size_t file, std::int64_t in, std::int64_t out) {
  return {file, carry(in), carry(out)};
}

// Reading file f from any carry hands on carry 100 + f; the files read are noted.
struct SFakeFiles {
  std::vector<std::size_t> read;
  CCarryChain::CReadFile reader() {
    return [this](std::size_t file, const SFileCarry&) {
      read.push_back(file);
      return carry(100 + static_cast<std::int64_t>(file));
    };
  }
};

TEST(CarryChain, PassesFromTheRightCarryExtendTheChainAndOthersDoNot) {
  struct SCase {
    const char* name;
    std::vector<std::vector<SFilePass>> workers;  // in the order their ends come
    std::size_t lastKnown;                        // the last file the chain reaches
    std::int64_t carryAtEnd;                      // and the carry into it
  };
  const std::vector<SCase> cases = {
      {"nothing reported", {}, 0, 0},
      {"one worker over two files", {{pass(0, 0, 5), pass(1, 5, 7)}}, 2, 7},
      {"the later day ends first", {{pass(1, 5, 7)}, {pass(0, 0, 5)}}, 2, 7},
      {"a guess that was wrong stops the chain", {{pass(0, 0, 5)}, {pass(1, 0, 9)}}, 1, 5},
      {"a redo from the right carry goes on",
       {{pass(0, 0, 5)}, {pass(1, 0, 9)}, {pass(1, 5, 7)}},
       2,
       7},
  };
  for (const SCase& test : cases) {
    SCOPED_TRACE(test.name);
    SFakeFiles files;
    CCarryChain chain(files.reader());
    chain.startAt(0);
    for (const auto& passes : test.workers) chain.addPasses(passes);
    EXPECT_EQ(carry(test.carryAtEnd), chain.carryInto(test.lastKnown));
    EXPECT_FALSE(chain.carryInto(test.lastKnown + 1).has_value());
    EXPECT_TRUE(files.read.empty());
  }
}

TEST(CarryChain, ADayStartedFromTheRunsCarryOnlyWhenItsFirstPassTookIt) {
  struct SCase {
    const char* name;
    std::vector<SFilePass> known;      // passes of earlier days' workers
    std::size_t firstFile;             // the day's
    std::vector<SFilePass> dayPasses;  // what its worker read
    bool started;
    std::vector<std::size_t> readHere;  // files the chain had to read
  };
  const std::vector<SCase> cases = {
      {"its pass takes the chain's carry", {pass(0, 0, 5)}, 1, {pass(1, 5, 6)}, true, {}},
      {"its pass guessed another", {pass(0, 0, 5)}, 1, {pass(1, 0, 6)}, false, {}},
      {"no pass of its first file", {pass(0, 0, 5)}, 1, {pass(2, 6, 7)}, false, {}},
      {"files no worker read are read", {pass(0, 0, 5)}, 3, {pass(3, 102, 8)}, true, {1, 2}},
      {"a read file hands on what the day did not take", {}, 2, {pass(2, 5, 8)}, false, {0, 1}},
      {"the first file of the chain", {}, 0, {pass(0, 0, 5)}, true, {}},
  };
  for (const SCase& test : cases) {
    SCOPED_TRACE(test.name);
    SFakeFiles files;
    CCarryChain chain(files.reader());
    chain.startAt(0);
    chain.addPasses(test.known);
    EXPECT_EQ(test.started, chain.startedFromRunCarry(test.firstFile, test.dayPasses));
    EXPECT_EQ(test.readHere, files.read);
    // A redo is handed the carry the run has there.
    EXPECT_TRUE(chain.carryInto(test.firstFile).has_value());
  }
}

TEST(CarryChain, NothingBeforeTheDayMeansNothingToContradict) {
  SFakeFiles files;
  CCarryChain chain(files.reader());
  chain.startAt(4);  // a shard's first day starts reading at file 4
  EXPECT_TRUE(chain.startedFromRunCarry(2, {pass(2, 9, 9)}));
  EXPECT_TRUE(files.read.empty());
  EXPECT_FALSE(chain.startedFromRunCarry(4, {pass(4, 3, 9)}));
  EXPECT_TRUE(chain.startedFromRunCarry(4, {pass(4, 0, 9)}));
}

}  // namespace
