// Library only, not on the per-sample path (README); kept for a module of temperature tasks.
//
// Temperature results: one value per time.
//
// Result block (host byte order, no padding): count N (int32), then N
// entries of 12 bytes: time (int32), value (double). Unlike the other
// families an empty or failed block reads as "not written" (false).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "service/tasks/TaskResult.h"

inline constexpr const char* kTemperatureWriteExceptionText =
    "Exception writing to file temperature residual";

class CTemperatureResidual {
 public:
  static constexpr std::size_t kEntryBytes = 4 + 8;

  CTemperatureResidual() = default;
  CTemperatureResidual(std::int32_t time, double value);
  virtual ~CTemperatureResidual() = default;

  void clear();
  // Ascending time.
  bool operator<(const CTemperatureResidual& other) const;
  std::string get_FormatString() const;
  // False without a stream; a stream exception is reported and gives false.
  bool Write(std::ostream* file) const;

  std::string text;
  std::int32_t time = 0;
  double value = 0.0;
};

class CTemperatureTaskResult : public CResidualListResult<CTemperatureResidual> {
 public:
  using CResidualListResult::add;

  CTemperatureTaskResult();

  // False for an empty list (after writing its count) and at the first
  // entry that could not be written.
  bool Write(std::ostream* file) const override;

  std::size_t add(const std::int32_t& time, const double& value);

  // Carried along with the result and never interpreted.
  std::string firstText;
  std::string secondText;
  double scale = 1.0;
};
