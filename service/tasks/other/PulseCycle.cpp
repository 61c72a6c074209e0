/*
 * Keeps dated pulse points in one growing list and writes them as counted fixed-size entries.
 * CPulseTaskResult forwards storing, sorting and writing to its CPulseCycleArray and adds
 * updateTime, which turns the dates of earlier days into negative times. Sorting looks at time
 * alone and ignores the date, so a list that spans several days needs updateTime before sort.
 */
#include "service/tasks/other/PulseCycle.h"

#include <algorithm>
#include <limits>

#include "service/tasks/TirelDumpData.h"

CPulseCyclePoint::CPulseCyclePoint(Registered_type type, std::int32_t time, const std::tm& date,
                                   double value1, double value2)
    : time(time), registeredType(type), value1(value1), value2(value2), date(date) {}

void CPulseCyclePoint::clear() { *this = CPulseCyclePoint(); }

bool CPulseCyclePoint::operator<(const CPulseCyclePoint& other) const { return time < other.time; }

std::string CPulseCyclePoint::get_FormatString() const { return {}; }

bool CPulseCyclePoint::Write(std::ostream* file) const {
  return writeGuarded(file, kWriteExceptionText, [this](std::ostream& out) {
    // The type goes out first although time is the first member: the entry layout follows these
    // calls, not the class.
    dumpRaw(out, static_cast<std::int32_t>(registeredType));
    dumpRaw(out, time);
    dumpRaw(out, value1);
    dumpRaw(out, value2);
  });
}

void CPulseCycle::set_PointS(const CPulseCyclePoint& point) { pointS = point; }

void CPulseCycle::set_PointE(const CPulseCyclePoint& point) { pointE = point; }

void CPulseCycle::clear() {
  number = 0;
  pointS.clear();
  pointE.clear();
}

std::size_t CPulseCycleArray::add(const CPulseCycleArray& other) {
  return appendCopies(points, other.points);
}

std::size_t CPulseCycleArray::add(const CPulseCyclePoint& point) {
  points.push_back(point);
  return points.size();
}

std::size_t CPulseCycleArray::add(Registered_type type, std::int32_t time, const std::tm& date,
                                  double value1, double value2) {
  points.emplace_back(type, time, date, value1, value2);
  return points.size();
}

void CPulseCycleArray::clear() { points.clear(); }

std::size_t CPulseCycleArray::size() const { return points.size(); }

// Stable, so points with equal times keep the order they were added in.
void CPulseCycleArray::sort() { std::stable_sort(points.begin(), points.end()); }

bool CPulseCycleArray::Write(std::ostream* file) const { return writeCountedEntries(file, points); }

// Answers true without using the number or changing a point.
bool CPulseCycleArray::recalcCycleNomer(std::int32_t) { return true; }

// Empties the caller's list, so cycles from an earlier use cannot pass for a result;
// get_BoundCycleData leaves both of its lists as they are.
void CPulseCycleArray::get_CycleData(std::vector<CPulseCycle>& cycles) const { cycles.clear(); }

void CPulseCycleArray::get_BoundCycleData(std::vector<CPulseCycle>&,
                                          std::vector<CPulseCyclePoint>&) const {}

CPulseTaskResult::CPulseTaskResult() : CTaskResult(TirelTaskPulseCycle) {}

bool CPulseTaskResult::Write(std::ostream* file) const { return cycles.Write(file); }

void CPulseTaskResult::clear() { cycles.clear(); }

std::size_t CPulseTaskResult::size() const { return cycles.size(); }

void CPulseTaskResult::sort() { cycles.sort(); }

std::size_t CPulseTaskResult::add(const CPulseCycleArray& other) { return cycles.add(other); }

std::size_t CPulseTaskResult::add(const CPulseCyclePoint& point) { return cycles.add(point); }

std::size_t CPulseTaskResult::add(Registered_type type, std::int32_t time, const std::tm& date,
                                  double value1, double value2) {
  return cycles.add(type, time, date, value1, value2);
}

// Works from each point's date, not from its current time, so a second call for the same day gives
// the same times instead of shifting them again. A point dated 22:00 on the day before gets -7200
// when no clock change lies between.
std::size_t CPulseTaskResult::updateTime(std::tm& day) {
  std::size_t changed = 0;
  for (CPulseCyclePoint& point : cycles.points) {
    const std::int64_t before = point.date.isPrevDate(day);
    // Zero covers points at or after that midnight; they keep their time and are not counted.
    if (before <= 0) continue;
    // Points more than 68 years back cannot hold their distance in 32 bits;
    // they stay as far back as a time can express.
    point.time = static_cast<std::int32_t>(
        std::max<std::int64_t>(-before, std::numeric_limits<std::int32_t>::min()));
    ++changed;
  }
  return changed;
}
