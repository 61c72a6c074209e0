/*
 * Writes a stress deviation as raw numbers and averages series that may hold NaN. Write sends the
 * time and both values through the guarded dump and leaves the text out. CMeanValue stores its
 * input as given and works out the mean anew on each call.
 */
#include "service/tasks/StressResidual.h"

#include <cmath>

#include "service/tasks/TirelDumpData.h"

CStressResidual::CStressResidual(std::int32_t time, double value1, double value2)
    : time(time), value1(value1), value2(value2) {}

void CStressResidual::clear() { *this = CStressResidual(); }

bool CStressResidual::operator<(const CStressResidual&) const { return false; }

std::string CStressResidual::get_FormatString() const { return {}; }

bool CStressResidual::Write(std::ostream* file) const {
  return writeGuarded(file, kWriteExceptionText, [this](std::ostream& out) {
    dumpRaw(out, time);
    dumpRaw(out, value1);
    dumpRaw(out, value2);
  });
}

void CMeanValue::add(double value) { values.push_back(value); }

void CMeanValue::add(double a, double b) {
  if (std::isnan(a)) {
    // When both are NaN this appends a NaN, which get_Value skips but isHaveNaNValue reports.
    values.push_back(b);
  } else if (std::isnan(b)) {
    values.push_back(a);
  } else {
    values.push_back((a + b) * 0.5);
  }
}

double CMeanValue::get_Value() const {
  double sum = 0.0;
  std::size_t count = 0;
  for (double value : values) {
    // A skipped NaN doesn't count in the divisor either: 2, NaN, 4 gives 6 / 2 = 3.
    if (std::isnan(value)) continue;
    sum += value;
    ++count;
  }
  if (count == 0) return std::nan("");
  return sum / static_cast<double>(count);
}

bool CMeanValue::isHaveNaNValue() const {
  for (double value : values) {
    if (std::isnan(value)) return true;
  }
  return false;
}
