#include "service/calc/stress_report.h"

#include <ctime>

namespace {

// SigmaB series of the primary calculators of loop 2 (leg 1 nodes 1-2,
// leg 2 nodes 1-3) and of the two connecting-pipe nodes.
constexpr const char* kSelectedSeries[] = {
    "10JEC21SB901", "10JEC21SB902", "10JEC22SB901", "10JEC22SB902",
    "10JEC22SB903", "10JEF10SB901", "10JEF10SB902",
};

// Report times as local broken-down times read as standard time
// (tm_isdst 0); mktime ignores the weekday and day of year given here.
std::int64_t reportTime(int sec, int min, int hour, int mday, int mon, int year, int wday,
                        int yday) {
  std::tm fields{};
  fields.tm_sec = sec;
  fields.tm_min = min;
  fields.tm_hour = hour;
  fields.tm_mday = mday;
  fields.tm_mon = mon;
  fields.tm_year = year;
  fields.tm_wday = wday;
  fields.tm_yday = yday;
  fields.tm_isdst = 0;
  return static_cast<std::int64_t>(std::mktime(&fields));
}

}  // namespace

void CStressReport::init() {
  for (const char* name : kSelectedSeries) paramPoints.try_emplace(name);
  reportTimes.push_back(reportTime(1, 0, 0, 20, 7, 118, 1, 232));  // 2018-08-20 00:00:01
  reportTimes.push_back(reportTime(1, 0, 0, 22, 7, 118, 3, 234));  // 2018-08-22 00:00:01
  reportTimes.push_back(reportTime(1, 10, 1, 2, 8, 118, 0, 245));  // 2018-09-02 01:10:01
  enabled = true;
}

bool CStressReport::isNeedParam(const std::string& name) const {
  return enabled && paramPoints.find(name) != paramPoints.end();
}

std::uint32_t CStressReport::addData(const std::string& name, const CStressData& point) {
  if (!enabled) return 0;
  if (!isNeedTime(point.time)) return 0;
  const auto entry = paramPoints.find(name);
  if (entry == paramPoints.end()) return 0;
  entry->second.push_back(point);
  return static_cast<std::uint32_t>(entry->second.size());
}

bool CStressReport::checkAllCalc() {
  allCalculated = false;
  const std::size_t timeCount = reportTimes.size();
  if (paramPoints.empty()) {
    allCalculated = (timeCount == 0);
    return allCalculated;
  }
  for (const auto& [name, points] : paramPoints) {
    if (points.size() != timeCount) return false;
  }
  allCalculated = true;
  return allCalculated;
}

void CStressReport::clear() {
  for (auto& [name, points] : paramPoints) points.clear();
}
