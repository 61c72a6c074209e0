// Library only, not on the per-sample path (README); kept for a module of load tasks.
//
// Load results: per key, a list of (kind, value) pairs.
//
// Result block (host byte order, no padding): count N (int32), then per
// residual: key (int32), pair count P (int32), P x (kind int32, value
// double), i.e. 8 + 12P bytes. Stream exceptions are not caught here: the
// caller that enabled them handles them.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "service/tasks/TaskResult.h"

class CNagrMCPResidual {
 public:
  using Pair = std::pair<std::int32_t, double>;  // (kind, value)

  CNagrMCPResidual() = default;
  CNagrMCPResidual(std::int32_t key, std::vector<Pair> pairs);
  virtual ~CNagrMCPResidual() = default;

  void clear();
  // Ascending key.
  bool operator<(const CNagrMCPResidual& other) const;
  std::string get_FormatString() const;
  bool hasKind(std::int32_t kind) const;
  // False without a stream.
  bool Write(std::ostream* file) const;

  std::int32_t key = 0;
  std::vector<Pair> pairs;
};

class CNagrMCPTaskResult : public CTaskResult {
 public:
  CNagrMCPTaskResult();

  // Stops at the first residual that could not be written (false).
  bool Write(std::ostream* file) const override;
  // Removes the residuals and lowers the flags; thresholds stay.
  void clear() override;
  std::size_t size() const override;
  void sort() override;
  // Pairs of all residuals whose key is not 86399.
  virtual std::size_t get_CountResidual() const;

  // Appends a copy; returns the number of residuals afterwards.
  std::size_t add(const CNagrMCPResidual& residual);
  // Adds a pair to the residual with this key (the last one, when several
  // share it). True only when a pair was added to an existing residual; a
  // new residual, or a kind the residual already has, gives false.
  bool add(std::int32_t key, std::int32_t kind, double value);
  // Replaces residuals that are small in all three load kinds: drops the
  // existing ones with exactly three small pairs and appends the new ones
  // with fewer than three. Returns the number of residuals afterwards.
  std::size_t add(const std::vector<CNagrMCPResidual>& list);

  // Below its kind's threshold; kinds other than 0, 1 and 2 are never small.
  bool isSmall(const CNagrMCPResidual::Pair& pair) const;

  std::vector<CNagrMCPResidual> residuals;
  std::array<double, 3> thresholds{0.000005, 0.05, 0.05};
  // Carried along with the result; lowered by clear and never interpreted.
  std::array<bool, 3> flags{false, false, false};

 private:
  std::size_t smallPairCount(const CNagrMCPResidual& residual) const;
};
