#include "stress_reanalyze/day_plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "input_provider/file_date.h"
#include "input_provider/file_list.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
const std::string kMaskEndM = "M.stress";
const std::string kMaskEndT = "T.stress";

struct CScanEntries {
  dirent** entries = nullptr;
  int count = 0;
  ~CScanEntries() {
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
  }
};

// The day after a YYYY-MM-DD day.
std::string nextDayName(const std::string& day) {
  std::tm broken{};
  broken.tm_year = std::atoi(day.substr(0, 4).c_str()) - 1900;
  broken.tm_mon = std::atoi(day.substr(5, 2).c_str()) - 1;
  broken.tm_mday = std::atoi(day.substr(8, 2).c_str()) + 1;
  broken.tm_hour = 12;  // noon exists on every day, whatever the zone does at midnight
  broken.tm_isdst = -1;
  return localDayName(std::mktime(&broken));
}

}  // namespace

std::string localDayName(std::time_t time) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return "0000-00-00";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

std::time_t localMidnight(const std::string& day) {
  std::tm broken{};
  broken.tm_year = std::atoi(day.substr(0, 4).c_str()) - 1900;
  broken.tm_mon = std::atoi(day.substr(5, 2).c_str()) - 1;
  broken.tm_mday = std::atoi(day.substr(8, 2).c_str());
  broken.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&broken);
  // Where the clock skips midnight, the day starts at the first second it has.
  if (localDayName(midnight) != day) {
    std::time_t later = midnight;
    while (localDayName(later) < day) ++later;
    return later;
  }
  std::time_t earlier = midnight;
  while (localDayName(earlier - 1) == day) --earlier;
  return earlier;
}

bool listRecordedFiles(const std::string& folder, std::vector<SRecordedFile>& files,
                       std::string& error) {
  files.clear();
  CScanEntries scan;
  const int found = scandir(folder.c_str(), &scan.entries, needFileM, alphasort);
  if (found < 0) {
    error = "cannot read the recording folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  scan.count = found;
  for (int i = 0; i < scan.count; ++i) {
    const std::string path = folder + "/" + scan.entries[i]->d_name;
    struct stat status;
    // The replay takes the names that are files, as it lists them.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    SRecordedFile file;
    file.pathM = path;
    file.pathT = path.substr(0, path.size() - kMaskEndM.size()) + kMaskEndT;
    file.date = get_DateFromFileName(path);
    files.push_back(file);
  }
  return true;
}

std::vector<SReportDay> planReportDays(const std::vector<SRecordedFile>& files,
                                       const std::string& firstDay, const std::string& lastDay) {
  std::map<std::string, SReportDay> days;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto from = static_cast<std::time_t>(files[i].date);
    const auto to = static_cast<std::time_t>(files[i].date + kSecondsPerDay);
    const std::string fileDay = localDayName(static_cast<std::time_t>(files[i].date + 43200));
    const std::string lastName = localDayName(to);
    for (std::string name = localDayName(from);; name = nextDayName(name)) {
      const bool wanted =
          (firstDay.empty() || name >= firstDay) && (lastDay.empty() || name <= lastDay);
      if (wanted) {
        auto [entry, added] = days.try_emplace(name);
        SReportDay& day = entry->second;
        if (added) {
          day.name = name;
          day.start = localMidnight(name);
          day.end = localMidnight(nextDayName(name));
          day.firstFile = i;
        }
        day.firstFile = std::min(day.firstFile, i);
        day.lastFile = std::max(day.lastFile, i);
        if (name == fileDay && !day.ownsFile) {
          day.ownFile = i;
          day.ownsFile = true;
        }
      }
      if (name >= lastName) break;
    }
  }
  std::vector<SReportDay> plan;
  plan.reserve(days.size());
  for (auto& [name, day] : days) plan.push_back(day);
  return plan;
}
