/*
 * Stores one value per time in the list kept by CResidualListResult and writes a count followed by
 * fixed-size entries. Writing stops at the first failure, so true means that at least one entry
 * went out and none failed.
 */
#include "service/tasks/other/TemperatureTaskResult.h"

#include "service/tasks/TirelDumpData.h"

CTemperatureResidual::CTemperatureResidual(std::int32_t time, double value)
    : time(time), value(value) {}

void CTemperatureResidual::clear() { *this = CTemperatureResidual(); }

bool CTemperatureResidual::operator<(const CTemperatureResidual& other) const {
  return time < other.time;
}

std::string CTemperatureResidual::get_FormatString() const { return {}; }

bool CTemperatureResidual::Write(std::ostream* file) const {
  return writeGuarded(file, kTemperatureWriteExceptionText, [this](std::ostream& out) {
    dumpRaw(out, time);
    dumpRaw(out, value);
  });
}

CTemperatureTaskResult::CTemperatureTaskResult() : CResidualListResult(TirelTaskTemperature) {}

bool CTemperatureTaskResult::Write(std::ostream* file) const {
  const bool countWritten = writeGuarded(file, kTemperatureWriteExceptionText,
                                         [this](std::ostream& out) { dumpCount(out, size()); });
  // For an empty list the count is already in the stream here, so false does not mean that nothing
  // was written.
  if (!countWritten || residuals.empty()) return false;
  for (const CTemperatureResidual& residual : residuals) {
    // After a failure the count written above is higher than the number of complete entries behind
    // it.
    if (!residual.Write(file)) return false;
  }
  return true;
}

std::size_t CTemperatureTaskResult::add(const std::int32_t& time, const double& value) {
  residuals.emplace_back(time, value);
  return residuals.size();
}
