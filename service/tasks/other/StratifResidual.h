// Library only, not on the per-sample path (README); kept for a module of stratification tasks.
//
// Stratification results: deviations with three values each.
//
// Result block (host byte order, no padding): count N (int32), then N
// entries of 28 bytes: time (int32), first, second, third value (doubles).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "service/tasks/TaskResult.h"

class CStratifResidual {
 public:
  static constexpr std::size_t kEntryBytes = 4 + 3 * 8;

  CStratifResidual() = default;
  CStratifResidual(std::int32_t time, double value1, double value2, double value3);
  virtual ~CStratifResidual() = default;

  void clear();
  // No ranking: every pair compares equal.
  bool operator<(const CStratifResidual& other) const;
  std::string get_FormatString() const;
  // False without a stream; a stream exception is reported and gives false.
  bool Write(std::ostream* file) const;

  std::string text;
  std::int32_t time = 0;
  double value1 = 0.0;
  double value2 = 0.0;
  double value3 = 0.0;
};

class CStratifTaskResult : public CResidualListResult<CStratifResidual> {
 public:
  using CResidualListResult::add;

  CStratifTaskResult();

  bool Write(std::ostream* file) const override;
  // Residuals whose time is not 86399.
  virtual std::size_t get_CountResidual() const;

  std::size_t add(const std::int32_t& time, const double& value1, const double& value2,
                  const double& value3);
};
