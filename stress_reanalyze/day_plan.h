// Which recorded files feed which report day.
//
// The replay stamps a sample with its file's date plus the block's seconds
// (0..86400), and the service cuts report days by the local time of its
// zone. So a report day takes its samples from every file whose stamps
// [date, date + 86400] reach into the day: with a zone east or west of UTC
// two files, and even in UTC the file before (its second 86400 is the next
// midnight). A worker reads the whole stretch of files between the first
// and the last of them, in the replay's order, so that the blocks carried
// from file to file are those of the live replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "input_provider/day_files.h"

struct SReportDay {
  std::string name;       // YYYY-MM-DD
  std::time_t start = 0;  // local midnight
  std::time_t end = 0;    // the next local midnight
  std::size_t firstFile = 0;
  std::size_t lastFile = 0;  // inclusive
  // The file whose report lines this day's worker prints: the file of the
  // same date, so each file's lines come once.
  std::size_t ownFile = 0;
  bool ownsFile = false;
};

// The report days the files reach, ascending, limited to firstDay..lastDay
// (either may be empty: no limit). Local time of the process's TZ.
std::vector<SReportDay> planReportDays(const std::vector<SRecordedFile>& files,
                                       const std::string& firstDay, const std::string& lastDay);

// Local midnight of a YYYY-MM-DD day (daylight saving as in force then);
// for a date the zone skipped, that of the next day it has; 0 for no date.
std::time_t localMidnight(const std::string& day);

// Day names as ranges of consecutive days: "2024-03-08..2024-03-10, 2024-03-14".
std::string dayRangesText(const std::vector<std::string>& days);
