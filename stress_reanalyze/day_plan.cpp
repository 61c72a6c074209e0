#include "stress_reanalyze/day_plan.h"

#include <algorithm>
#include <map>

#include "common/calendar.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// The dates one file reaches: its own, the next, and one more at most.
constexpr int kMaxDatesPerFile = 4;

}  // namespace

std::time_t localMidnight(const std::string& day) {
  const auto date = parseCalendarDate(day);
  const auto local = date ? localDayFrom(*date) : std::nullopt;
  return local ? static_cast<std::time_t>(local->start) : 0;
}

std::vector<SReportDay> planReportDays(const std::vector<SRecordedFile>& files,
                                       const std::string& firstDay, const std::string& lastDay) {
  std::map<std::string, SReportDay> days;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto first = localDateOf(files[i].date);
    const auto last = localDateOf(files[i].date + kSecondsPerDay);
    const auto fileDay = localDateOf(files[i].date + kSecondsPerDay / 2);
    if (!first || !last || !fileDay) continue;  // stamps localtime cannot convert
    // A file's stamps span a day and a second: two or three dates. The
    // dates are stepped on the calendar, so the loop ends even where the
    // zone skips one; a skipped date is no report day.
    SCalendarDate date = *first;
    for (int step = 0; step < kMaxDatesPerFile && date <= *last; ++step, date = nextDate(date)) {
      const std::string name = date.text();
      const bool wanted =
          (firstDay.empty() || name >= firstDay) && (lastDay.empty() || name <= lastDay);
      const auto local = wanted ? localDayOfDate(date) : std::nullopt;
      if (!local) continue;
      auto [entry, added] = days.try_emplace(name);
      SReportDay& day = entry->second;
      if (added) {
        day.name = name;
        day.start = static_cast<std::time_t>(local->start);
        day.end = static_cast<std::time_t>(local->end);
        day.firstFile = i;
      }
      day.firstFile = std::min(day.firstFile, i);
      day.lastFile = std::max(day.lastFile, i);
      if (date == *fileDay && !day.ownsFile) {
        day.ownFile = i;
        day.ownsFile = true;
      }
    }
  }
  std::vector<SReportDay> plan;
  plan.reserve(days.size());
  for (auto& [name, day] : days) plan.push_back(day);
  return plan;
}

std::string dayRangesText(const std::vector<std::string>& days) {
  std::string text;
  for (std::size_t i = 0; i < days.size();) {
    std::size_t j = i;
    while (j + 1 < days.size() && localMidnight(days[j + 1]) - localMidnight(days[j]) <= 90000) ++j;
    if (!text.empty()) text += ", ";
    text += days[i];
    if (j > i) text += ".." + days[j];
    i = j + 1;
  }
  return text;
}
