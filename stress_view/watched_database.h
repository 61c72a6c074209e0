// What the live view's watcher reads of the results database, behind one
// interface: the file at the path as stat sees it, and the few reads of an
// open connection. CResultsFile reads the real file; the watcher's tests
// put a database in memory with a clock of their own in its place, so that
// deleted rows, replaced files and clocks going back are cases of a table,
// not races of processes.
#pragma once

#include <sys/types.h>

#include <ctime>

#include <cstdint>
#include <functional>
#include <string>

#include "result_recorder/results_reader.h"

// The file at the watched path.
struct SWatchedFile {
  int error = 0;  // errno of stat; 0 when the file is there
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool haveShm = false;  // its "-shm" is there: a writer has it open

  bool sameFile(const SWatchedFile& other) const {
    return device == other.device && inode == other.inode;
  }
  // Size or modification time differ: written in place, or its log copied in.
  bool changedFrom(const SWatchedFile& other) const {
    return size != other.size || modified.tv_sec != other.modified.tv_sec ||
           modified.tv_nsec != other.modified.tv_nsec;
  }
};

class IWatchedDatabase {
 public:
  virtual ~IWatchedDatabase() = default;
  virtual const std::string& path() const = 0;
  virtual SWatchedFile statFile() const = 0;
  // Opens the file read-only (a connection that never maps it); false with
  // error when it is no results database the view can read.
  virtual bool open(std::string& error) = 0;
  virtual void close() = 0;
  // Changes whenever another connection committed (SQLite's data_version).
  virtual bool dataVersion(std::int64_t& version, std::string& error) = 0;
  // The database's record of arrivals (results_reader.h): the batches
  // committed, the record stored last and the newest stored.
  virtual bool latestArrival(SArrival& arrival, std::string& error) = 0;
  // Rows with fromSec <= sec < toSec, in time order.
  virtual bool forEachRow(std::int64_t fromSec, std::int64_t toSec,
                          const std::function<void(const SResultRow&)>& visit,
                          std::string& error) = 0;
  // Every event overlapping [fromSec, toSec) and every active one, in order of start.
  virtual bool forEachEvent(std::int64_t fromSec, std::int64_t toSec,
                            const std::function<void(const SLimitEvent&)>& visit,
                            std::string& error) = 0;
};

// The results database file at path, read through CResultsReader.
class CResultsFile final : public IWatchedDatabase {
 public:
  explicit CResultsFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const override { return path_; }
  SWatchedFile statFile() const override;
  bool open(std::string& error) override;
  void close() override;
  bool dataVersion(std::int64_t& version, std::string& error) override;
  bool latestArrival(SArrival& arrival, std::string& error) override;
  bool forEachRow(std::int64_t fromSec, std::int64_t toSec,
                  const std::function<void(const SResultRow&)>& visit, std::string& error) override;
  bool forEachEvent(std::int64_t fromSec, std::int64_t toSec,
                    const std::function<void(const SLimitEvent&)>& visit,
                    std::string& error) override;

 private:
  std::string path_;
  CResultsReader reader_;
};
