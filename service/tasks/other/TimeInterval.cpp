/*
 * Answers questions about closed time intervals: length, order, overlap and the value that applies
 * at a moment. CTimeIntervalArray holds a list of them with an overall period; its queries give
 * false or 0.0 while active is not set, and initData sets it. CStructTmWrapper stands apart: a
 * std::tm with a valid default date that measures how far it lies before a day's midnight.
 */
#include "service/tasks/other/TimeInterval.h"

#include <limits>

namespace {

// Length of the fixed schedule that initData lays out.
constexpr std::int64_t kScheduleSeconds = 4000;

// a - b == wanted, without overflowing on far-apart time points.
bool differenceIs(std::int64_t a, std::int64_t b, std::int64_t wanted) {
  std::int64_t difference = 0;
  // A difference that does not fit in 64 bits cannot equal any wanted value.
  if (__builtin_sub_overflow(a, b, &difference)) return false;
  return difference == wanted;
}

}  // namespace

CTimeInterval::CTimeInterval(std::int64_t begin, std::int64_t end, double value)
    : begin(begin), end(end), value(value) {}

bool CTimeInterval::isValid() const { return end > begin; }

std::int64_t CTimeInterval::get_Length() const {
  if (!isValid()) return 0;
  std::int64_t length = 0;
  // With end above begin the overflow can only be upward, so the maximum is the nearest length.
  if (__builtin_sub_overflow(end, begin, &length)) return std::numeric_limits<std::int64_t>::max();
  return length;
}

// Touching intervals have no order: [0, 10] is less than [11, 20] but not than [10, 20].
bool CTimeInterval::operator<(const CTimeInterval& other) const {
  return other.isValid() && end < other.begin;
}

bool CTimeInterval::inPeriod(std::int64_t t) const { return begin <= t && t <= end; }

bool CTimeInterval::isIntersect(const CTimeInterval& other) const {
  if (begin <= other.begin && other.begin <= end) return true;
  if (begin <= other.end && other.end <= end) return true;
  // Neither end of the other interval lies inside this one, so it can overlap only by enclosing
  // it: [5, 6] against [0, 10] gives 10 >= 6.
  if (begin > other.begin) return other.end >= end;
  if (other.end <= end) return true;
  if (begin == other.begin) return other.end >= end;
  return false;
}

bool CTimeInterval::isLeft(const CTimeInterval&) const { return false; }

bool CTimeInterval::isRight(const CTimeInterval&) const { return false; }

bool CTimeIntervalArray::inPeriod(std::int64_t t) const {
  return active && periodBegin <= t && t <= periodEnd;
}

// The first match in list order wins; 0.0 also stands for a moment that no interval covers.
double CTimeIntervalArray::getValue(std::int64_t t) const {
  if (!active) return 0.0;
  for (const CTimeInterval& interval : intervals) {
    if (interval.inPeriod(t)) return interval.value;
  }
  return 0.0;
}

bool CTimeIntervalArray::isBoundPoint(std::int64_t t) const {
  if (!active || !inPeriod(t)) return false;
  for (const CTimeInterval& interval : intervals) {
    if (interval.begin == t || interval.end == t) return true;
  }
  return false;
}

bool CTimeIntervalArray::isBeforeFirstBoundPoint(std::int64_t t, std::int64_t distance) const {
  if (!active || inPeriod(t) || intervals.empty()) return false;
  return differenceIs(intervals.front().begin, t, distance);
}

// Measures from the end of the last interval: with that end at 9000, t = 9010 matches distance 10.
bool CTimeIntervalArray::isAfterFirstBoundPoint(std::int64_t t, std::int64_t distance) const {
  if (!active || inPeriod(t) || intervals.empty()) return false;
  return differenceIs(t, intervals.back().end, distance);
}

void CTimeIntervalArray::initData(std::int64_t start, double x) {
  // Past this check none of the sums below can overflow; a refused start changes nothing.
  if (start > std::numeric_limits<std::int64_t>::max() - kScheduleSeconds) return;
  periodBegin = start;
  intervals.emplace_back(start, start + 1000, x - 70);
  // Both ends count as inside, so each interval starts one second after the previous one: with
  // start 0 and x 100, t = 1000 belongs to value 30 and t = 1001 to value 100.
  intervals.emplace_back(start + 1001, start + 3000, x);
  intervals.emplace_back(start + 3001, start + 3100, x - 60);
  intervals.emplace_back(start + 3101, start + 3200, x);
  intervals.emplace_back(start + 3201, start + kScheduleSeconds, x - 60);
  periodEnd = start + kScheduleSeconds;
  active = true;
}

// Days of the month count from 1; mktime would take a zero as the last day of the previous month.
CStructTmWrapper::CStructTmWrapper() : std::tm{} { tm_mday = 1; }

CStructTmWrapper::CStructTmWrapper(const std::tm& source) : CStructTmWrapper() {
  copyCalendarFields(source);
}

CStructTmWrapper& CStructTmWrapper::operator=(const std::tm& source) {
  if (this != &source) copyCalendarFields(source);
  return *this;
}

CStructTmWrapper& CStructTmWrapper::operator=(const CStructTmWrapper& source) {
  return *this = static_cast<const std::tm&>(source);
}

// Assigns the whole std::tm, so platform extras that copyCalendarFields leaves alone are reset
// too.
void CStructTmWrapper::clear() { *static_cast<std::tm*>(this) = CStructTmWrapper(); }

void CStructTmWrapper::copyCalendarFields(const std::tm& source) {
  tm_sec = source.tm_sec;
  tm_min = source.tm_min;
  tm_hour = source.tm_hour;
  tm_mday = source.tm_mday;
  tm_mon = source.tm_mon;
  tm_year = source.tm_year;
  tm_wday = source.tm_wday;
  tm_yday = source.tm_yday;
  tm_isdst = source.tm_isdst;
}

// Besides setting the day to midnight, mktime normalizes both dates as local time, so this object
// may change too.
std::int64_t CStructTmWrapper::isPrevDate(std::tm& day) {
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  const std::time_t self = std::mktime(this);
  const std::time_t midnight = std::mktime(&day);
  const auto seconds = static_cast<std::int64_t>(std::difftime(midnight, self));
  return seconds > 0 ? seconds : 0;
}
