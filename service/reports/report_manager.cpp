#include "service/reports/report_manager.h"

#include <cstdio>
#include <sstream>

namespace {

// The same conversion as localtime. False when the value cannot be
// represented (a year outside the range of int); out keeps its value then.
// localtime_r, because localtime re-reads the zone's status (a stat of the
// zone file) on every call, and this runs for every sample.
bool toLocalTime(std::time_t seconds, tm& out) {
  tm converted{};
  if (localtime_r(&seconds, &converted) == nullptr) return false;
  out = converted;
  return true;
}

}  // namespace

CReportManager::CReportManager() {
  const std::time_t now = std::time(nullptr);
  currentSeconds = now;
  if (!toLocalTime(now, currentTime)) {
    toLocalTime(0, currentTime);
    currentSeconds = 0;
  }
  previousTime = currentTime;
}

void CReportManager::updateCurrentTime(const timespec& t) {
  previousTime = currentTime;
  // A stamp that localtime cannot convert keeps the previous local time:
  // every dated name stays well formed and, since month and day are
  // unchanged, such a record never switches the day's files.
  if (toLocalTime(t.tv_sec, currentTime)) currentSeconds = t.tv_sec;
  nanoSeconds = t.tv_nsec;
}

std::int32_t CReportManager::getSecondFromStartDay() const {
  return currentTime.tm_hour * 3600 + currentTime.tm_min * 60 + currentTime.tm_sec;
}

time_t CReportManager::getTimeOnStartDay() const {
  tm midnight = currentTime;
  midnight.tm_sec = 0;
  midnight.tm_min = 0;
  midnight.tm_hour = 0;
  return std::mktime(&midnight);
}

bool CReportManager::isTime2ChangeReport() const {
  if (previousTime.tm_mon != currentTime.tm_mon) return true;
  return previousTime.tm_mday != currentTime.tm_mday;
}

std::string CReportManager::getTime4Report() const { return getTime4Report_s(currentTime); }

void CReportManager::getTime4Report(std::string& text) const {
  writeTime4Report(currentTime, text);
}

std::string CReportManager::getTime4Report_s(const tm& t) {
  std::string text;
  writeTime4Report(t, text);
  return text;
}

void CReportManager::writeTime4Report(const tm& t, std::string& out) {
  // Written for every sample: the usual stamp (a four-digit year, every
  // other field two digits) is put together by hand, byte for byte what the
  // format below gives it.
  const long long year = t.tm_year + 1900LL;
  const long long month = t.tm_mon + 1LL;
  const auto twoDigits = [](long long v) { return v >= 0 && v <= 99; };
  if (year >= 0 && year <= 9999 && twoDigits(month) && twoDigits(t.tm_mday) &&
      twoDigits(t.tm_hour) && twoDigits(t.tm_min) && twoDigits(t.tm_sec)) {
    char stamp[19];
    const auto put = [&stamp](int at, long long v) {
      stamp[at] = static_cast<char>('0' + v / 10);
      stamp[at + 1] = static_cast<char>('0' + v % 10);
    };
    put(0, year / 100);
    put(2, year % 100);
    stamp[4] = '.';
    put(5, month);
    stamp[7] = '.';
    put(8, t.tm_mday);
    stamp[10] = '_';
    put(11, t.tm_hour);
    stamp[13] = ':';
    put(14, t.tm_min);
    stamp[16] = ':';
    put(17, t.tm_sec);
    out.assign(stamp, sizeof stamp);
    return;
  }
  // Widened so that any tm a caller passes is written in full, never overflows.
  char text[96];
  std::snprintf(text, sizeof text, "%04lld.%02lld.%02d_%02d:%02d:%02d", t.tm_year + 1900LL,
                t.tm_mon + 1LL, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  out = text;
}

std::string CReportManager::getTime4Report_s2(const std::int64_t& t) {
  tm local{};
  // An unconvertible count is written as the epoch rather than as garbage.
  if (!toLocalTime(static_cast<std::time_t>(t), local)) toLocalTime(0, local);
  return getTime4Report_s(local);
}

std::string CReportManager::getTime4Plot() const {
  std::ostringstream text;
  text.precision(9);
  text << getSecondFromStartDay() + nanoSeconds / 1000000000.0;
  return text.str();
}

std::string CReportManager::getTime4PlotFile() const {
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02lld.%04lld", currentTime.tm_mday,
                currentTime.tm_mon + 1LL, currentTime.tm_year + 1900LL);
  return text;
}
