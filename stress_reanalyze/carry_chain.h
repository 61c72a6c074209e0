// What one recorded file hands the next. The readers carry a pending block
// from a file into the next, so a day's samples depend on every file read
// before it in the replay's order. Workers compute days apart, each from a
// carry it was given or guessed; the chain takes what they report having
// read (their passes) and tells whether a day started from the carry the run
// really has at its first file, so that a day that guessed wrong is redone.
//
// The chain reads no file itself: what a file hands on when no worker
// reported it comes from the function it is given (passFile in the run), so
// the rules are tested on tables.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "stress_reanalyze/day_worker.h"

class CCarryChain {
 public:
  // What file `file` hands on when read from carry `in`.
  using CReadFile = std::function<SFileCarry(std::size_t file, const SFileCarry& in)>;

  explicit CCarryChain(CReadFile readFile) : readFile_(std::move(readFile)) {}

  // The chain begins at `file` from a fresh reader, as the replay starts.
  void startAt(std::size_t file) { carryIn_[file] = SFileCarry{}; }
  // The carry into `file` once the chain has reached it.
  std::optional<SFileCarry> carryInto(std::size_t file) const;
  // Takes the passes of a worker and extends the chain as far as the passes
  // of all workers so far tell it.
  void addPasses(const std::vector<SFilePass>& passes);
  // Whether a day that begins at firstFile, its worker having read
  // `passes`, started from the run's carry there. The files between the
  // chain's end and firstFile are read where no worker read them from the
  // right carry. True when the chain holds nothing before firstFile: then
  // there is nothing the day could contradict.
  bool startedFromRunCarry(std::size_t firstFile, const std::vector<SFilePass>& passes);

 private:
  bool reach(std::size_t file);

  CReadFile readFile_;
  std::map<std::size_t, SFileCarry> carryIn_;  // what the run carries into a file
  std::map<std::size_t, std::vector<SFilePass>> passes_;
};
