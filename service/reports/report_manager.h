// The service's clock. The service never reports by the wall clock: every
// input record carries its own time stamp, and the main loop hands it here
// before any module sees the record. Dated folder and file names, report
// time texts and the decision to start a new day's files all come from this
// one object, so a replayed day is reported under its recorded date.
//
// All conversions use the process's local time zone (localtime, mktime).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class CReportManager {
 public:
  // Both times start as the wall-clock time at construction.
  CReportManager();

  // previousTime := currentTime; currentTime := local time of t.tv_sec;
  // nanoSeconds := t.tv_nsec. Never fails (see the .cpp for stamps that
  // localtime cannot convert).
  void updateCurrentTime(const timespec& t);

  tm getCurrentTime() const { return currentTime; }
  // Whole seconds of the latest stamp that localtime could convert: the
  // stamp itself, not its local time converted back, which costs a zone
  // search per sample and, in an hour that a zone repeats without a
  // daylight-saving flag to tell the two apart, can give the other one.
  time_t getFullTime() const { return currentSeconds; }
  // 0 at local midnight, 86399 at 23:59:59.
  std::int32_t getSecondFromStartDay() const;
  // Local midnight that starts the current day.
  time_t getTimeOnStartDay() const;
  // True iff the latest stamp lies on another month or day of the month than
  // the one before it. The year is deliberately not compared.
  bool isTime2ChangeReport() const;

  // "YYYY.MM.DD_hh:mm:ss", e.g. "2024.03.07_09:05:02".
  std::string getTime4Report() const;
  // The same into `text`, whose buffer is reused: a stamp is longer than a
  // string holds without allocating, and this runs for every sample.
  void getTime4Report(std::string& text) const;
  static std::string getTime4Report_s(const tm& t);
  static std::string getTime4Report_s2(const std::int64_t& t);
  // Seconds of the day plus the fraction, general notation, 9 digits.
  std::string getTime4Plot() const;
  // "DD.MM.YYYY".
  std::string getTime4PlotFile() const;

 private:
  static void writeTime4Report(const tm& t, std::string& out);

  std::int64_t nanoSeconds = 0;
  tm currentTime{};
  tm previousTime{};
  time_t currentSeconds = 0;  // the stamp currentTime was converted from
};
