/*
 * Keeps a module's named report streams, one file per output folder under each name, and moves
 * them to new files when the report manager says so. Paths are formed from the report manager's
 * current time only when a stream is opened, so a stream stays on its file until
 * checkAndUpdateOutputPath leads to switchOutputFiles. The report manager must therefore be usable
 * whenever streams are opened or checked.
 */
#include "tirel_module.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "console.h"

// stat follows symbolic links, so a link to a folder counts as one; any failure of stat reads as
// "no".
bool isDirExist(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tries the last folder first and climbs only on ENOENT. For a/b/c with only a present, the first
// mkdir fails, the call for a/b succeeds, and the second mkdir then makes c.
bool makePath(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  switch (errno) {
    case ENOENT: {
      const std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) return false;
      if (!makePath(path.substr(0, slash))) return false;
      return ::mkdir(path.c_str(), 0755) == 0;
    }
    case EEXIST:
      return isDirExist(path);
    default:
      return false;
  }
}

namespace {

// Matches anywhere in the name, not only at its end.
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

std::string CTirelModule::getPrefix() const {
  return prefixName + std::to_string(prefixNumber);
}

std::string CTirelModule::formOutputDirByMonth() const {
  const tm now = reportManager->getCurrentTime();
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0: March 2024 is held as 124 and 2 and gives
  // "_2024_03".
  std::snprintf(text, sizeof text, "_%04lld_%02lld", now.tm_year + 1900LL, now.tm_mon + 1LL);
  return getPrefix() + text;
}

std::string CTirelModule::formOutputFilePrefix() const {
  const tm now = reportManager->getCurrentTime();
  char text[64];
  std::snprintf(text, sizeof text, "_%02d", now.tm_mday);
  return formOutputDirByMonth() + text;
}

std::string CTirelModule::formOutputFilePath(std::size_t dirIndex, const std::string& name) const {
  const std::string& outputDir = outputDirs[dirIndex];
  std::string folder = isPlotName(name) ? outputDir : outputDir + "/" + formOutputDirByMonth();
  // A monthly folder that can be neither found nor made (e.g. its name is
  // taken by a plain file) must not cost the day's data: write beside it.
  if (!isDirExist(folder) && !makePath(folder)) folder = outputDir;
  return folder + "/" + formOutputFilePrefix() + name;
}

void CTirelModule::openOutputStream(std::ofstream& stream, std::size_t dirIndex,
                                    const std::string& name) {
  const std::string path = formOutputFilePath(dirIndex, name);
  const std::ios_base::openmode mode =
      (isBinaryName(name) ? binaryOpenMode : textOpenMode) | std::ios_base::out;
  // Cleared so that a failed open does not report a stale error from an earlier call.
  errno = 0;
  stream.open(path, mode);
  if (stream.is_open()) {
    stream.clear();
    return;
  }
  const int reason = errno != 0 ? errno : EIO;  // the library may not say why
  // The stream stays in the failed state, so later writes to it are dropped without stopping the
  // module.
  stream.setstate(std::ios_base::failbit);
  printErrorLine("cannot open report file " + path + ": ", reason);
}

void CTirelModule::addOutputStream(const std::string& name, bool callAfterOpen) {
  StreamSet streams;
  streams.reserve(outputDirs.size());
  for (std::size_t i = 0; i < outputDirs.size(); ++i) {
    auto stream = std::make_unique<std::ofstream>();
    openOutputStream(*stream, i, name);
    streams.push_back(std::move(stream));
  }
  // emplace keeps an existing entry: adding a name twice leaves the old streams in place and drops
  // the new ones.
  outputStreams.emplace(name, std::move(streams));
  if (callAfterOpen) afterOpenFile(name);
}

// Throws std::out_of_range for a name that was never added; hasOutputStreams asks first.
const CTirelModule::StreamSet& CTirelModule::getOutputStreams(const std::string& name) const {
  return outputStreams.at(name);
}

bool CTirelModule::hasOutputStreams(const std::string& name) const {
  return outputStreams.find(name) != outputStreams.end();
}

namespace {

// A failed close only sets the fail state; the stream is reusable either way.
void closeStream(std::ofstream& stream) {
  if (stream.is_open()) stream.close();
  stream.clear();
}

}  // namespace

// Runs no beforeCloseFile hook, unlike switchOutputFiles, and the destructor relies on this
// method.
void CTirelModule::closeOutputStreams() {
  for (auto& [name, streams] : outputStreams) {
    for (auto& stream : streams) closeStream(*stream);
  }
}

// The hook before closing runs once per name while its old files are still open. Each stream is
// closed before it is reopened, as opening an open ofstream fails; one that could not be opened
// earlier gets a new try here. The day's data is cleared last, so the hooks can still use it.
void CTirelModule::switchOutputFiles() {
  for (auto& [name, streams] : outputStreams) {
    bool anyOpen = false;
    for (const auto& stream : streams) anyOpen = anyOpen || stream->is_open();
    if (anyOpen) beforeCloseFile(name);
    for (std::size_t i = 0; i < streams.size(); ++i) {
      closeStream(*streams[i]);
      openOutputStream(*streams[i], i, name);
    }
    if (isBinaryName(name) || isPlotName(name)) afterOpenFile(name);
  }
  clearData4Day();
}

void CTirelModule::checkAndUpdateOutputPath() {
  if (reportManager->isTime2ChangeReport()) switchOutputFiles();
}
