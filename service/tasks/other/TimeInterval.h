// Library only, not on the per-sample path (README); kept for pulse cycles, any time-span caller.
//
// Time helpers of the task library: closed time spans with a value, a
// schedule of such spans inside an overall period, and a calendar time that
// knows how far it lies before the start of another day.
//
// Time points are signed 64-bit seconds. Differences that would not fit in
// 64 bits never match a wanted distance and lengths saturate, so extreme
// inputs give answers instead of overflow.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

class CTimeInterval {
 public:
  CTimeInterval() = default;
  CTimeInterval(std::int64_t begin, std::int64_t end, double value);
  CTimeInterval(const CTimeInterval&) = default;
  CTimeInterval& operator=(const CTimeInterval&) = default;
  virtual ~CTimeInterval() = default;

  bool isValid() const;
  std::int64_t get_Length() const;
  // Entirely before a valid `other`.
  bool operator<(const CTimeInterval& other) const;
  // Both ends included.
  bool inPeriod(std::int64_t t) const;
  bool isIntersect(const CTimeInterval& other) const;
  bool isLeft(const CTimeInterval& other) const;
  bool isRight(const CTimeInterval& other) const;

  std::int64_t begin = 0;
  std::int64_t end = 0;
  double value = 0.0;
};

class CTimeIntervalArray {
 public:
  CTimeIntervalArray() = default;
  CTimeIntervalArray(const CTimeIntervalArray&) = default;
  CTimeIntervalArray& operator=(const CTimeIntervalArray&) = default;
  virtual ~CTimeIntervalArray() = default;

  bool inPeriod(std::int64_t t) const;
  // Value of the first span holding t; 0.0 when none does or inactive.
  double getValue(std::int64_t t) const;
  // Inside the period and exactly on a span's begin or end.
  bool isBoundPoint(std::int64_t t) const;
  // Outside the period, exactly `distance` before the first span begins.
  bool isBeforeFirstBoundPoint(std::int64_t t, std::int64_t distance) const;
  // Outside the period, exactly `distance` after the last span ends.
  bool isAfterFirstBoundPoint(std::int64_t t, std::int64_t distance) const;
  // Appends the fixed five-span test schedule starting at `start` and makes
  // the array active over [start, start + 4000]. A start so late that the
  // schedule would pass the largest time point leaves the array unchanged.
  void initData(std::int64_t start, double x);

  std::vector<CTimeInterval> intervals;
  std::int64_t periodBegin = 0;
  std::int64_t periodEnd = 0;
  bool active = false;
};

// The C calendar structure with helpers. Default: 1 January 1900, 00:00:00.
class CStructTmWrapper : public std::tm {
 public:
  CStructTmWrapper();
  explicit CStructTmWrapper(const std::tm& source);
  CStructTmWrapper(const CStructTmWrapper&) = default;
  // Assignments take the nine calendar fields only.
  CStructTmWrapper& operator=(const std::tm& source);
  CStructTmWrapper& operator=(const CStructTmWrapper& source);
  virtual ~CStructTmWrapper() = default;

  void clear();
  // Seconds from this local time to the local midnight that starts `day`'s
  // date; 0 when this lies on or after it. Sets `day` to its midnight and
  // lets mktime normalise both structures.
  std::int64_t isPrevDate(std::tm& day);

 private:
  void copyCalendarFields(const std::tm& source);
};
