// Read access to the results database (see results_schema.h): the stored
// days, the stored records and the events of a time range. Any number of
// readers may read while the recorder writes. A version-1 file is read as it
// is (read-only): its events are made from its records on first use, as its
// upgrade would make them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result_nodes.h"
#include "result_recorder/limit_events.h"
#include "result_recorder/sqlite_handle.h"

struct SResultRow {  // one stored record; NULL read back as NaN
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  std::array<SNodeValues, kResultNodeCount> nodes{};  // in kResultNodes order
};

struct SStoredDay {  // a row of the days view
  std::string day;   // YYYY-MM-DD, local time
  std::int64_t firstSec = 0, lastSec = 0, records = 0;
};

// Whether a reader maps the file into memory. Mapped reads are faster, but a
// file that shrinks or is rewritten in place under a mapping ends the
// reading process with SIGBUS: a long-running reader of a file others may
// replace (the live view) reads it copied.
enum class EFileMapping { kMapped, kCopied };

class CResultsReader {  // move-only, RAII over the sqlite3 handle
 public:
  // Opens an existing database read-only, also on read-only media (see
  // database_file.h). False with a message in `error` when the file is
  // missing, is not a regular file, has a "-wal" or "-shm" that is a link or
  // no regular file, is not a database of ours, or has a later schema
  // version. A version-1 file is read as it is, its events made in memory.
  bool open(const std::string& path, std::string& error,
            EFileMapping mapping = EFileMapping::kMapped);
  bool listDays(std::vector<SStoredDay>& days, std::string& error);
  // The number of rows with fromSec <= sec < toSec.
  bool countRows(std::int64_t fromSec, std::int64_t toSec, std::int64_t& count, std::string& error);
  // Every row with fromSec <= sec < toSec, in time order.
  bool forEachRow(std::int64_t fromSec, std::int64_t toSec,
                  const std::function<void(const SResultRow&)>& visit, std::string& error);
  // Every event that overlaps [fromSec, toSec): it starts before toSec and
  // ends after fromSec or is still active; of one node (index of
  // kResultNodes) or, with node -1, of every node and the gaps. In order of
  // start.
  bool forEachEvent(std::int64_t fromSec, std::int64_t toSec, int node,
                    const std::function<void(const SLimitEvent&)>& visit, std::string& error);
  // One stored series (a node's SigmaB or SigmaR, NaN for NULL) of the rows with
  // fromSec <= sec < toSec, in time order: reads two key columns and one value, so a
  // day of one node costs a fraction of reading the whole rows.
  bool forEachValue(
      int node, bool sigmaR, std::int64_t fromSec, std::int64_t toSec,
      const std::function<void(std::int64_t sec, std::int64_t nsec, double value)>& visit,
      std::string& error);
  // The newest stored row; found false (and true returned) when there is none.
  bool newestRow(SResultRow& row, bool& found, std::string& error);
  // SQLite's data_version: it changes when another connection committed, so a
  // watcher can skip reading when nothing was written.
  bool dataVersion(std::int64_t& version, std::string& error);
  // The open connection and its file, for readers of further tables
  // (cycle_reader.h); null while nothing is open.
  sqlite3* connection() const { return database_.get(); }
  const std::string& path() const { return path_; }

 private:
  bool deriveEvents(std::string& error);

  std::string path_;
  CSqliteDatabase database_;
  bool version1_ = false;
  bool derived_ = false;
  std::vector<SLimitEvent> derivedEvents_;  // of a version-1 file
  CSqliteStatement count_;
};
