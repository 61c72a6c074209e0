/*
 * Collects load values as residuals, one per new key with a list of (kind, value) pairs, and dumps
 * them as a counted binary block. Values arrive pair by pair, as whole residuals, or as a list
 * whose arrival also weeds out negligible entries. That weeding rests on smallPairCount and
 * isSmall, which read the per-kind thresholds at the time of the call. Residuals stay in order of
 * arrival until sort is called.
 */
#include "service/tasks/other/NagrMCPResidual.h"

#include <algorithm>
#include <cmath>

#include "service/tasks/TirelDumpData.h"

namespace {

// A residual whose load is small in this many kinds carries no information.
constexpr std::size_t kNegligibleSmallPairs = 3;

}  // namespace

CNagrMCPResidual::CNagrMCPResidual(std::int32_t key, std::vector<Pair> pairs)
    : key(key), pairs(std::move(pairs)) {}

void CNagrMCPResidual::clear() { *this = CNagrMCPResidual(); }

bool CNagrMCPResidual::operator<(const CNagrMCPResidual& other) const { return key < other.key; }

std::string CNagrMCPResidual::get_FormatString() const { return {}; }

bool CNagrMCPResidual::hasKind(std::int32_t kind) const {
  return std::any_of(pairs.begin(), pairs.end(),
                     [kind](const Pair& pair) { return pair.first == kind; });
}

bool CNagrMCPResidual::Write(std::ostream* file) const {
  if (file == nullptr) return false;
  dumpRaw(*file, key);
  dumpCount(*file, pairs.size());
  for (const Pair& pair : pairs) {
    dumpRaw(*file, pair.first);
    dumpRaw(*file, pair.second);
  }
  return true;
}

CNagrMCPTaskResult::CNagrMCPTaskResult() : CTaskResult(TirelTaskNagr) {}

bool CNagrMCPTaskResult::Write(std::ostream* file) const {
  if (file == nullptr) return false;
  dumpCount(*file, residuals.size());
  for (const CNagrMCPResidual& residual : residuals) {
    if (!residual.Write(file)) return false;
  }
  return true;
}

void CNagrMCPTaskResult::clear() {
  residuals.clear();
  flags.fill(false);
}

std::size_t CNagrMCPTaskResult::size() const { return residuals.size(); }

// Stable, so residuals sharing a key keep their order and the keyed add still picks the same one
// as the last.
void CNagrMCPTaskResult::sort() { std::stable_sort(residuals.begin(), residuals.end()); }

std::size_t CNagrMCPTaskResult::get_CountResidual() const {
  std::size_t count = 0;
  for (const CNagrMCPResidual& residual : residuals) {
    if (residual.key != kUncountedResidualTime) count += residual.pairs.size();
  }
  return count;
}

std::size_t CNagrMCPTaskResult::add(const CNagrMCPResidual& residual) {
  residuals.push_back(residual);
  return residuals.size();
}

// On an empty result, add(10, 0, 1.5) creates the residual and gives false, add(10, 1, 2.0)
// extends it and gives true, and add(10, 0, 9.0) gives false and leaves 1.5 in place.
bool CNagrMCPTaskResult::add(std::int32_t key, std::int32_t kind, double value) {
  const auto found = std::find_if(residuals.rbegin(), residuals.rend(),
                                  [key](const CNagrMCPResidual& r) { return r.key == key; });
  if (found == residuals.rend()) {
    residuals.emplace_back(key, std::vector<CNagrMCPResidual::Pair>{{kind, value}});
    return false;
  }
  if (found->hasKind(kind)) return false;
  found->pairs.emplace_back(kind, value);
  return true;
}

std::size_t CNagrMCPTaskResult::add(const std::vector<CNagrMCPResidual>& list) {
  // The list may be our own: take it before the removal reshapes it.
  const std::vector<CNagrMCPResidual> incoming(list);
  // With the default thresholds, the pairs (0, 0.000001), (1, 0.01), (2, -0.02) count three and
  // the residual goes; with 0.05 as the last value they count two and it stays.
  std::erase_if(residuals, [this](const CNagrMCPResidual& residual) {
    return smallPairCount(residual) == kNegligibleSmallPairs;
  });
  for (const CNagrMCPResidual& residual : incoming) {
    if (smallPairCount(residual) < kNegligibleSmallPairs) residuals.push_back(residual);
  }
  return residuals.size();
}

bool CNagrMCPTaskResult::isSmall(const CNagrMCPResidual::Pair& pair) const {
  const auto [kind, value] = pair;
  // Has to come before the cast below, which would turn a negative kind into a huge index.
  if (kind < 0 || kind >= static_cast<std::int32_t>(thresholds.size())) return false;
  // Strict comparison: a value equal to its threshold is not small, and neither is NaN.
  return std::fabs(value) < thresholds[static_cast<std::size_t>(kind)];
}

std::size_t CNagrMCPTaskResult::smallPairCount(const CNagrMCPResidual& residual) const {
  return static_cast<std::size_t>(
      std::count_if(residual.pairs.begin(), residual.pairs.end(),
                    [this](const CNagrMCPResidual::Pair& pair) { return isSmall(pair); }));
}
