#include "stress_view/watched_database.h"

#include <sys/stat.h>

#include <cerrno>

SWatchedFile CResultsFile::statFile() const {
  SWatchedFile file;
  struct stat status {};
  if (stat(path_.c_str(), &status) != 0) {
    file.error = errno == 0 ? ENOENT : errno;
    return file;
  }
  file.device = status.st_dev;
  file.inode = status.st_ino;
  file.size = status.st_size;
  file.modified = status.st_mtim;
  struct stat shm {};
  file.haveShm = stat((path_ + "-shm").c_str(), &shm) == 0;
  return file;
}

bool CResultsFile::open(std::string& error) {
  reader_ = CResultsReader();
  return reader_.open(path_, error, EFileMapping::kCopied);
}

void CResultsFile::close() { reader_ = CResultsReader(); }

bool CResultsFile::dataVersion(std::int64_t& version, std::string& error) {
  return reader_.dataVersion(version, error);
}

bool CResultsFile::latestArrival(SArrival& arrival, std::string& error) {
  return reader_.readLatestArrival(arrival, error);
}

bool CResultsFile::forEachRow(std::int64_t fromSec, std::int64_t toSec,
                              const std::function<void(const SResultRow&)>& visit,
                              std::string& error) {
  return reader_.forEachRow(fromSec, toSec, visit, error);
}

bool CResultsFile::forEachEvent(std::int64_t fromSec, std::int64_t toSec,
                                const std::function<void(const SLimitEvent&)>& visit,
                                std::string& error) {
  return reader_.forEachEvent(fromSec, toSec, -1, visit, error);
}
