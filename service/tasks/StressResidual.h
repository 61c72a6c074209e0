// One registered deviation of a stress task, and the running mean helper of
// the result family.
//
// A residual's raw entry in a plot stream is 20 bytes: time (int32), value1
// and value2 (IEEE-754 doubles), host byte order, no padding. The text is
// kept in memory only.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class CStressResidual {
 public:
  static constexpr std::size_t kEntryBytes = 4 + 8 + 8;

  CStressResidual() = default;
  CStressResidual(std::int32_t time, double value1, double value2);
  virtual ~CStressResidual() = default;

  void clear();
  // Residuals carry no ranking: every pair compares equal.
  bool operator<(const CStressResidual& other) const;
  std::string get_FormatString() const;

  // Returns false without writing when `file` is null. A stream failure
  // raised as an exception is reported on stderr and also gives false.
  bool Write(std::ostream* file) const;

  std::string text;
  // Deviation key; 86399 (last second of a day) marks an uncounted residual.
  std::int32_t time = 0;
  double value1 = 0.0;
  double value2 = 0.0;
};

// Mean of a series in which NaN means "no value".
class CMeanValue {
 public:
  void add(double value);
  // Appends the midpoint of a and b, or the one that is not NaN.
  void add(double a, double b);
  // Mean of the non-NaN values; NaN when there are none.
  double get_Value() const;
  bool isHaveNaNValue() const;

  std::vector<double> values;
};
