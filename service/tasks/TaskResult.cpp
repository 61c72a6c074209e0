/*
 * Merges the calculation reports of a task into one state, gives the report text for it, and
 * writes a stress task's deviations as a counted block. The state and its text are not part of
 * that block. Deviations carrying the marker time are written like the others but left out of the
 * residual count.
 */
#include "service/tasks/TaskResult.h"

#include <algorithm>
#include <cmath>

#include "service/tasks/TirelDumpData.h"

namespace {

// Russian state phrases as the plant's tools store them: their UTF-8 bytes
// read as Windows-1251 and encoded as UTF-8 again. Reports compare them byte
// for byte, so they must not be "repaired".
constexpr const char* kNoDataText =
    "\u0420\u0405\u0420\u00b5\u0421\u201a \u0420\u0491\u0420\u00b0\u0420\u0405\u0420\u0405"
    "\u0421\u2039\u0421\u2026 \u0420\u0455 \u0421\u0402\u0420\u00b0\u0421\u0403\u0421\u2021"
    "\u0420\u00b5\u0421\u201a\u0420\u00b5 \u0420\u00b7\u0420\u00b0\u0420\u0491\u0420\u00b0"
    "\u0421\u2021\u0420\u0451";
constexpr const char* kDoneText =
    "\u0420\u00b7\u0420\u00b0\u0420\u0491\u0420\u00b0\u0421\u2021\u0420\u00b0 \u0421\u0402"
    "\u0420\u00b0\u0421\u0403\u0421\u2021\u0420\u0451\u0421\u201a\u0420\u00b0\u0420\u0405"
    "\u0420\u00b0";
constexpr const char* kNotDoneText =
    "\u0420\u00b7\u0420\u00b0\u0420\u0491\u0420\u00b0\u0421\u2021\u0420\u00b0 \u0420\u0405"
    "\u0420\u00b5 \u0421\u0402\u0420\u00b0\u0421\u0403\u0421\u2021\u0420\u0451\u0421\u201a"
    "\u0420\u00b0\u0420\u0405\u0420\u00b0";
constexpr const char* kPartialText =
    "\u0420\u00b7\u0420\u00b0\u0420\u0491\u0420\u00b0\u0421\u2021\u0420\u00b0 \u0421\u0402"
    "\u0420\u00b0\u0421\u0403\u0421\u2021\u0420\u0451\u0421\u201a\u0420\u00b0\u0420\u0405"
    "\u0420\u00b0 \u0421\u2021\u0420\u00b0\u0421\u0403\u0421\u201a\u0420\u0451\u0421\u2021"
    "\u0420\u0405\u0420\u0455";

}  // namespace

CTaskResult::CTaskResult(TirelTaskType type) : taskType(type) {}

void CTaskResult::set_TypeTaskCalc(TTypeTaskCalc state) {
  if (state != TypeTaskCalcDone && state != TypeTaskCalcNotDone) return;
  if (state == calcState) return;
  // The first report after a reset is taken as it is; a differing one then gives the partial
  // state. For example 1 followed by 2 gives 3, and a further 1 or 2 leaves it at 3.
  calcState = (calcState == TypeTaskCalcNoData) ? state : TypeTaskCalcPartial;
}

std::string CTaskResult::get_FormatTypeCalc() const {
  switch (calcState) {
    case TypeTaskCalcNoData:
      return kNoDataText;
    case TypeTaskCalcNotDone:
      return kNotDoneText;
    case TypeTaskCalcPartial:
      return kPartialText;
    default:
      return kDoneText;
  }
}

CStressTaskResult::CStressTaskResult() : CResidualListResult(TirelTaskStress) {}

bool CStressTaskResult::Write(std::ostream* file) const {
  // The status only tells whether there was a stream: what the single entries return is not looked
  // at.
  return writeCountedEntries(file, residuals);
}

// Can be smaller than size() and than the count in the written block, which both include the
// entries marked with 86399.
std::size_t CStressTaskResult::get_CountResidual() const { return countTimedResiduals(); }

std::size_t CStressTaskResult::add(const std::int32_t& time, const double& value1,
                                   const double& value2, const double& /*extra*/) {
  residuals.emplace_back(time, value1, value2);
  return residuals.size();
}

bool haveNaNValue(const std::vector<double>& values) {
  // NaN compares unequal even to itself, so a search by value would not find it. An empty list
  // gives false.
  return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}
