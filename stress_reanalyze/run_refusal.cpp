#include "stress_reanalyze/run_refusal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/console_line.h"
#include "common/safe_open.h"
#include "result_recorder/results_reader.h"
#include "stress_reanalyze/day_store.h"

namespace {

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

CFileDescriptor openOutputFolder(const std::string& outDir) {
  if (!makePath(outDir)) {
    printDiagnosticLine("stress_reanalyze: cannot make the output folder " + outDir + ": " +
                        std::strerror(errno));
    return {};
  }
  CFileDescriptor folder = openFolder(outDir);
  struct stat status {};
  if (!folder.valid() || ::fstat(folder.get(), &status) != 0) {
    printDiagnosticLine("stress_reanalyze: cannot open the output folder " + outDir + ": " +
                        std::strerror(errno));
    return {};
  }
  if ((status.st_uid != 0 && status.st_uid != ::geteuid()) || (status.st_mode & S_IWOTH) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    printDiagnosticLine("stress_reanalyze: " + outDir + ": refused: owner uid " +
                        std::to_string(status.st_uid) + ", mode " + mode +
                        " (it must belong to this user or root and not be writable by others)");
    return {};
  }
  return folder;
}

CFileDescriptor lockOutputFolder(const CFileDescriptor& folder, const std::string& outDir) {
  CFileDescriptor lock(
      ::openat(folder.get(), "reanalyze.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640));
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    printDiagnosticLine("stress_reanalyze: " + outDir +
                        " is in use by another run (or cannot be locked)");
    return {};
  }
  return lock;
}

bool checkStoredDays(const std::string& outDir, const std::string& databasePath,
                     const std::vector<SReportDay>& days, const CRunLedger& ledger, bool overwrite,
                     std::vector<bool>& done) {
  done.assign(days.size(), false);
  std::set<std::string> stored;
  if (exists(databasePath)) {
    CResultsReader reader;
    std::vector<SStoredDay> storedDays;
    std::string error;
    if (!reader.open(databasePath, error) || !reader.listDays(storedDays, error)) {
      printDiagnosticLine("stress_reanalyze: " + error);
      return false;
    }
    for (const SStoredDay& day : storedDays) stored.insert(day.day);
  }
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const std::string& day = days[i].name;
    const bool hasRows = stored.count(day) != 0;
    const bool hasProtocol = exists(outDir + "/" + protocolPath(day));
    if (ledger.isDone(day) && (ledger.doneSamples(day) == 0 || (hasRows && hasProtocol))) {
      done[i] = true;
      continue;
    }
    if (hasRows || hasProtocol) taken.push_back(day);
  }
  if (taken.empty() || overwrite || ledger.resumed()) return true;
  printDiagnosticLine("stress_reanalyze: " + outDir + " already holds results of " +
                      std::to_string(taken.size()) + " of these days (" + dayRangesText(taken) +
                      "); --overwrite replaces them");
  return false;
}
