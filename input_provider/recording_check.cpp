#include "input_provider/recording_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "common/calendar.h"
#include "common/console_line.h"
#include "common/console_texts.h"
#include "common/duration_text.h"
#include "common/exit_status.h"
#include "common/recording_coverage.h"
#include "input_provider/block_pairing.h"
#include "input_provider/block_reader.h"
#include "input_provider/day_files.h"
#include "input_provider/file_date.h"
#include "input_provider/file_list.h"
#include "input_provider/line_reader.h"

namespace {

// Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// YYYY-MM-DD of a replay date (the file date's UTC midnight).
std::string dateText(std::int64_t date) {
  const std::time_t seconds = static_cast<std::time_t>(date);
  std::tm fields{};
  char text[32] = "";
  // UTC rather than local time: in a zone west of UTC a UTC midnight still belongs to the day
  // before.
  if (gmtime_r(&seconds, &fields) == nullptr ||
      std::strftime(text, sizeof text, "%F", &fields) == 0) {
    return "?";
  }
  return text;
}

// The blocks of a file as the block reader sees them: every line without a
// ";" starts one. Also the second of the last block header.
struct SBlockCount {
  std::int64_t blocks = 0;
  std::int64_t lastHeader = 0;
};

SBlockCount countBlocks(const std::string& path) {
  SBlockCount count;
  std::ifstream file;
  openRecording(file, path, printLine);
  if (!file.is_open()) return count;
  CLineReader reader;
  reader.attach(file);
  std::string_view line;
  std::string header;
  while (reader.next(line)) {
    if (line.find(';') != std::string_view::npos) continue;
    ++count.blocks;
    header.assign(line);
    count.lastHeader = std::strtoll(header.c_str(), nullptr, 10);
  }
  return count;
}

// The most common spacing of the samples; the smaller one on a tie.
std::int64_t usualStep(const std::map<std::int64_t, std::int64_t>& spacings) {
  // Stays in force when no spacing was recorded, as for a day with a single sample.
  std::int64_t step = kRecordedDaySeconds;
  std::int64_t seen = 0;
  for (const auto& [spacing, times] : spacings) {
    // The map runs from the smallest spacing up, so the strict comparison settles ties: 1 s and 2
    // s seen 40 times each give 1.
    if (times > seen) {
      step = spacing;
      seen = times;
    }
  }
  return step;
}

// One recorded day: its line, then the pairing's lines and the warning.
SRecordedDay checkDay(SRunReaders& readers, const std::string& mPath, std::int64_t date) {
  const std::string tPath = pairedTPath(mPath);
  std::ifstream fileM;
  std::ifstream fileT;
  openRecording(fileM, mPath, printLine);
  openRecording(fileT, tPath, printLine);
  std::vector<std::string> lines;
  CDayPairing pairing(readers.m, readers.t, fileM, fileT, mPath, tPath, date,
                      [&](const std::string& line) { lines.push_back(line); });
  SRecordedDay day;
  day.date = dateText(date);
  day.start = date;
  std::map<std::int64_t, std::int64_t> spacings;
  CTirelInput sample{};
  while (pairing.next(sample)) {
    const std::int64_t second = static_cast<std::int64_t>(sample.time.tv_sec) - date;
    if (day.samples == 0) {
      day.first = second;
    } else if (second > day.last) {
      ++spacings[second - day.last];
    }
    day.last = second;
    ++day.samples;
  }
  pairing.finish();
  const SBlockCount countM = countBlocks(mPath);
  const SBlockCount countT = countBlocks(tPath);
  day.blocksM = countM.blocks;
  day.blocksT = countT.blocks;
  day.step = usualStep(spacings);
  day.grid = gridPointsOfDay(day.step, day.first);
  day.whole = day.samples >= day.grid && day.blocksM == day.samples && day.blocksT == day.samples;

  printLine(coverageLine(day));
  for (const std::string& line : lines) printLine("  " + line);
  if (day.blocksM != day.blocksT) {
    const bool mShorter = day.blocksM < day.blocksT;
    const std::string& shortPath = mShorter ? mPath : tPath;
    const std::string& longPath = mShorter ? tPath : mPath;
    const SBlockCount& shortCount = mShorter ? countM : countT;
    const SBlockCount& longCount = mShorter ? countT : countM;
    printLine(std::string(kCheckWarningPrefix) + shortPath + " ends at " +
              durationText(static_cast<double>(shortCount.lastHeader)) + " after " +
              std::to_string(day.samples) + " samples, " + baseName(longPath) + " goes on to " +
              durationText(static_cast<double>(longCount.lastHeader)) +
              ": the day is replayed only up to where the shorter file ends");
  } else if (!day.whole) {
    printLine("warning: the recording of " + day.date + " holds " + std::to_string(day.samples) +
              " of " + std::to_string(day.grid) + " samples (one every " +
              std::to_string(day.step) + " s), its last at " +
              durationText(static_cast<double>(day.last)));
  }
  return day;
}

bool isFile(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link to a regular file counts as a file.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The protocol files the service writes for the recording: one line per
// local day (TZ) that the recorded days' stamps reach, so that a script
// never rebuilds the service's file names or cuts the days itself.
void printReportFiles(const std::set<std::int64_t>& recordedDays) {
  // A set, because neighbouring recorded days can share a local date: two days in a zone two hours
  // ahead of UTC reach three dates, not four.
  std::set<SCalendarDate> reportDays;
  for (const std::int64_t midnight : recordedDays) {
    const auto first = localDateOf(midnight);
    // The day's last second, not the next midnight, which in UTC would already add the following
    // date.
    const auto last = localDateOf(midnight + kRecordedDaySeconds - 1);
    if (!first || !last) continue;
    // Two dates at most, three where a zone skips one: stepped on the
    // calendar, so the loop ends in every zone.
    SCalendarDate date = *first;
    for (int step = 0; step < 4 && date <= *last; ++step, date = nextDate(date)) {
      // A date the zone skipped has no local day and gets no line.
      if (localDayOfDate(date)) reportDays.insert(date);
    }
  }
  for (const SCalendarDate& date : reportDays) {
    printLine(std::string(kCheckReportPrefix) + date.text() + " " + reportFilePath(date));
  }
}

}  // namespace

int checkTimeZone(const std::string& zone) {
  if (isKnownTimeZone(zone)) return kExitSuccess;
  printLine("unknown time zone " + zone +
            " (a name under /usr/share/zoneinfo, e.g. Europe/Berlin)");
  return kExitFailure;
}

int checkRecording(const std::string& folder) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    printLine(std::string(kCheckProblemPrefix) + folder + " is not a folder");
    return kExitFailure;
  }
  std::vector<std::string> filesM;
  std::vector<std::string> filesT;
  if (GetFileList(folder.c_str(), filesM, true, false) != 0 ||
      GetFileList(folder.c_str(), filesT, false, false) != 0) {
    return kExitFailure;
  }
  bool complete = true;
  SRunReaders readers;
  std::int64_t days = 0;
  std::int64_t samples = 0;
  std::set<std::int64_t> recordedDays;  // UTC midnights
  for (const std::string& mPath : filesM) {
    const std::string tPath = pairedTPath(mPath);
    if (!isFile(tPath)) {
      printLine(std::string(kCheckProblemPrefix) + mPath + " has no T file " + baseName(tPath));
      complete = false;
    }
    const std::int64_t date = get_DateFromFileName(mPath);
    if (date == 0) {
      printLine(std::string(kCheckProblemPrefix) + mPath +
                " has no date (qbx1_YYYY_MM_DDM.stress)");
      complete = false;
      continue;
    }
    const SRecordedDay day = checkDay(readers, mPath, date);
    samples += day.samples;
    recordedDays.insert(day.start);
    ++days;
  }
  const std::set<std::string> namesM(filesM.begin(), filesM.end());
  for (const std::string& tPath : filesT) {
    const std::string mPath = tPath.substr(0, tPath.size() - 8) + "M.stress";
    if (namesM.count(mPath) == 0) {
      printLine(std::string(kCheckProblemPrefix) + tPath + " has no M file " + baseName(mPath));
      complete = false;
    }
  }
  if (filesM.empty() && filesT.empty()) {
    printLine("problem: no recorded days (qbx1_YYYY_MM_DDM.stress with its T file) in " + folder);
    complete = false;
  }
  printReportFiles(recordedDays);
  printLine(std::string(kCheckTotalPrefix) + folder + ": " + std::to_string(days) + " day(s), " +
            std::to_string(samples) + " samples");
  return complete ? kExitSuccess : kExitFailure;
}
