/*
 * Stores time-stamped triples of values in the list kept by CResidualListResult and writes them as
 * a count followed by fixed-size entries. Each entry guards its own stream writes.
 */
#include "service/tasks/other/StratifResidual.h"

#include "service/tasks/TirelDumpData.h"

CStratifResidual::CStratifResidual(std::int32_t time, double value1, double value2, double value3)
    : time(time), value1(value1), value2(value2), value3(value3) {}

void CStratifResidual::clear() { *this = CStratifResidual(); }

// With all entries equal, a stable sort leaves them in the order they were added.
bool CStratifResidual::operator<(const CStratifResidual&) const { return false; }

std::string CStratifResidual::get_FormatString() const { return {}; }

bool CStratifResidual::Write(std::ostream* file) const {
  // The text member is not part of the entry, which is why its size is fixed at 4 + 3 x 8 = 28
  // bytes.
  return writeGuarded(file, kWriteExceptionText, [this](std::ostream& out) {
    dumpRaw(out, time);
    dumpRaw(out, value1);
    dumpRaw(out, value2);
    dumpRaw(out, value3);
  });
}

CStratifTaskResult::CStratifTaskResult() : CResidualListResult(TirelTaskStress) {}

bool CStratifTaskResult::Write(std::ostream* file) const {
  return writeCountedEntries(file, residuals);
}

std::size_t CStratifTaskResult::get_CountResidual() const { return countTimedResiduals(); }

std::size_t CStratifTaskResult::add(const std::int32_t& time, const double& value1,
                                    const double& value2, const double& value3) {
  residuals.emplace_back(time, value1, value2, value3);
  return residuals.size();
}
