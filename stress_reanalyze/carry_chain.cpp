#include "stress_reanalyze/carry_chain.h"

#include <iterator>

std::optional<SFileCarry> CCarryChain::carryInto(std::size_t file) const {
  const auto known = carryIn_.find(file);
  if (known == carryIn_.end()) return std::nullopt;
  return known->second;
}

void CCarryChain::addPasses(const std::vector<SFilePass>& passes) {
  for (const SFilePass& pass : passes) passes_[pass.file].push_back(pass);
  if (carryIn_.empty()) return;
  for (auto last = std::prev(carryIn_.end());; last = std::prev(carryIn_.end())) {
    const auto reported = passes_.find(last->first);
    if (reported == passes_.end()) return;
    bool extended = false;
    for (const SFilePass& pass : reported->second) {
      if (pass.in == last->second) {
        carryIn_[last->first + 1] = pass.out;
        extended = true;
        break;
      }
    }
    if (!extended) return;
  }
}

// The carry into `file` as the run has it: from the passes of the workers
// that read the files before from the right carry, else read here.
bool CCarryChain::reach(std::size_t file) {
  if (carryIn_.count(file) != 0) return true;
  auto known = carryIn_.lower_bound(file);
  if (known == carryIn_.begin()) return false;
  --known;
  for (std::size_t index = known->first; index < file; ++index) {
    const SFileCarry& in = carryIn_.at(index);
    std::optional<SFileCarry> out;
    for (const SFilePass& pass : passes_[index]) {
      if (pass.in == in) out = pass.out;
    }
    if (!out) out = readFile_(index, in);
    carryIn_[index + 1] = *out;
  }
  return true;
}

bool CCarryChain::startedFromRunCarry(std::size_t firstFile, const std::vector<SFilePass>& passes) {
  if (!reach(firstFile)) return true;
  for (const SFilePass& pass : passes) {
    if (pass.file == firstFile) return pass.in == carryIn_.at(firstFile);
  }
  return false;
}
