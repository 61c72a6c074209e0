#include "service/reports/tirel_module.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <tuple>

#include "common/calendar.h"
#include "common/console_line.h"
#include "service/reports/report_manager.h"

namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Plot files are shared by the whole output folder, not kept per month.
bool isPlotName(const std::string& name) { return contains(name, ".sgplot"); }
bool isBinaryName(const std::string& name) { return contains(name, ".dat"); }

}  // namespace

CTirelModule::CTirelModule(const std::vector<std::string>& outputDirs,
                           CReportManager* reportManager)
    : outputDirs(outputDirs), reportManager(reportManager) {}

CTirelModule::~CTirelModule() { closeOutputStreams(); }

std::string CTirelModule::getPrefix() const { return prefixName + std::to_string(prefixNumber); }

// The names are the calendar's report names, under this module's prefix.
std::string CTirelModule::formOutputDirByMonth() const {
  const tm now = reportManager->getCurrentTime();
  return reportMonthFolder({now.tm_year + 1900, now.tm_mon + 1, now.tm_mday}, getPrefix());
}

std::string CTirelModule::formOutputFilePrefix() const {
  const tm now = reportManager->getCurrentTime();
  return reportFileStem({now.tm_year + 1900, now.tm_mon + 1, now.tm_mday}, getPrefix());
}

bool CTirelModule::isEarlierDay(const tm& day, const tm& than) {
  return std::tie(day.tm_year, day.tm_mon, day.tm_mday) <
         std::tie(than.tm_year, than.tm_mon, than.tm_mday);
}

void CTirelModule::openOutputStream(std::ofstream& stream, std::size_t dirIndex,
                                    const std::string& name) {
  const std::string& outputDir = outputDirs[dirIndex];
  const std::string fileName = formOutputFilePrefix() + name;
  std::string path = outputDir + "/" + fileName;
  COpenedFile& opened = openedFiles[name].at(dirIndex);
  const std::string previousPath = opened.path;
  opened.path = path;
  opened.file.close();
  openedDay = reportManager->getCurrentTime();
  anyOpened = true;

  // The output folder itself is the operator's choice: made when missing.
  CFileDescriptor folder = openFolder(outputDir);
  if (!folder.valid() && errno == ENOENT && makePath(outputDir)) folder = openFolder(outputDir);
  if (!folder.valid()) {
    const int reason = errno;
    stream.setstate(std::ios_base::failbit);
    printErrorLine("cannot open report file " + path + ": ", reason);
    return;
  }
  if (!isPlotName(name)) {
    // A monthly folder that can be neither found nor made (its name taken
    // by a plain file, or by a link) must not cost the day's data: write
    // beside it.
    const std::string month = formOutputDirByMonth();
    CFileDescriptor monthly = makeFolderAt(folder, month);
    if (monthly.valid()) {
      folder = std::move(monthly);
      path = outputDir + "/" + month + "/" + fileName;
      opened.path = path;
    }
  }

  const std::ios_base::openmode mode = isBinaryName(name) ? binaryOpenMode : textOpenMode;
  // Without app, an output stream empties its file; but a file this run has
  // already written holds a protocol that must stay. The one exception is
  // the switch at the first record of a run, which reopens the very file it
  // had just opened.
  const bool truncate = ((mode & std::ios_base::trunc) || !(mode & std::ios_base::app)) &&
                        (pathsOpenedThisRun.count(path) == 0 || path == previousPath);
  CFileDescriptor file = openFileForWritingAt(folder, fileName, truncate);
  if (file.valid() && openStreamOn(stream, file, mode & std::ios_base::binary)) {
    stream.clear();
    pathsOpenedThisRun.insert(path);
    opened.file = std::move(file);
    return;
  }
  const int reason = errno != 0 ? errno : EIO;
  stream.setstate(std::ios_base::failbit);
  printErrorLine("cannot open report file " + path + ": ", reason);
}

void CTirelModule::addOutputStream(const std::string& name, bool callAfterOpen) {
  StreamSet streams;
  streams.reserve(outputDirs.size());
  openedFiles[name].resize(outputDirs.size());
  for (std::size_t i = 0; i < outputDirs.size(); ++i) {
    auto stream = std::make_unique<std::ofstream>();
    openOutputStream(*stream, i, name);
    streams.push_back(std::move(stream));
  }
  outputStreams.emplace(name, std::move(streams));
  if (callAfterOpen) afterOpenFile(name);
}

const CTirelModule::StreamSet& CTirelModule::getOutputStreams(const std::string& name) const {
  return outputStreams.at(name);
}

bool CTirelModule::hasOutputStreams(const std::string& name) const {
  return outputStreams.find(name) != outputStreams.end();
}

void CTirelModule::closeStream(const std::string& name, std::size_t dirIndex) {
  std::ofstream& stream = *outputStreams.at(name)[dirIndex];
  COpenedFile& opened = openedFiles[name].at(dirIndex);
  if (stream.is_open()) {
    // A write that failed (full disk) leaves the stream failed, and errno
    // with the reason: the writers make no system call after it.
    int reason = stream.fail() ? errno : 0;
    if (!stream.fail()) {
      errno = 0;
      stream.flush();
      if (stream.fail()) reason = errno;
    }
    if (stream.fail() && reason == 0) reason = EIO;
    // Written into a file whose folder was removed meanwhile: nothing of it
    // can ever be read.
    if (reason == 0 && opened.file.valid() && !stillNamed(opened.file)) reason = ENOENT;
    errno = 0;
    stream.close();
    if (reason == 0 && stream.fail()) reason = errno != 0 ? errno : EIO;
    // Once per file: the first record of a run closes its day's file once
    // more, and a day the clock comes back to is closed again.
    if (reason != 0 && pathsReportedUnwritten.insert(opened.path).second) {
      printErrorLine("cannot write report file " + opened.path + ": ", reason);
    }
  }
  // The stream is reusable either way.
  stream.clear();
  opened.file.close();
}

void CTirelModule::closeOutputStreams() {
  for (auto& [name, streams] : outputStreams) {
    for (std::size_t i = 0; i < streams.size(); ++i) closeStream(name, i);
  }
}

void CTirelModule::switchOutputFiles() {
  for (auto& [name, streams] : outputStreams) {
    bool anyOpen = false;
    for (const auto& stream : streams) anyOpen = anyOpen || stream->is_open();
    if (anyOpen) beforeCloseFile(name);
    for (std::size_t i = 0; i < streams.size(); ++i) {
      closeStream(name, i);
      openOutputStream(*streams[i], i, name);
    }
    if (isBinaryName(name) || isPlotName(name)) afterOpenFile(name);
  }
  clearData4Day();
}

void CTirelModule::checkAndUpdateOutputPath() {
  if (!reportManager->isTime2ChangeReport()) return;
  const tm now = reportManager->getCurrentTime();
  if (anyOpened && isEarlierDay(now, openedDay)) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "time stamp went back from %04lld.%02d.%02d to %04lld.%02d.%02d: "
                  "that day's report files are appended to",
                  openedDay.tm_year + 1900LL, openedDay.tm_mon + 1, openedDay.tm_mday,
                  now.tm_year + 1900LL, now.tm_mon + 1, now.tm_mday);
    printLine(line);
  }
  switchOutputFiles();
}
