// Read access to the results database (see results_schema.h): the stored
// days and the stored records of a time range. Any number of readers may
// read while the recorder writes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result_nodes.h"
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

class CResultsReader {  // move-only, RAII over the sqlite3 handle
 public:
  // Opens an existing database read-only, also on read-only media (see
  // database_file.h). False with a message in `error` when the file is
  // missing, is not a regular file, has a "-wal" or "-shm" that is a link or
  // no regular file, is not a database of ours, or has another schema version.
  bool open(const std::string& path, std::string& error);
  bool listDays(std::vector<SStoredDay>& days, std::string& error);
  // The number of rows with fromSec <= sec < toSec.
  bool countRows(std::int64_t fromSec, std::int64_t toSec, std::int64_t& count, std::string& error);
  // Every row with fromSec <= sec < toSec, in time order.
  bool forEachRow(std::int64_t fromSec, std::int64_t toSec,
                  const std::function<void(const SResultRow&)>& visit, std::string& error);

 private:
  std::string path_;
  CSqliteDatabase database_;
  CSqliteStatement count_;
};
