// Read access to the results database (see results_schema.h): the stored
// days, the stored records and the events of a time range. Any number of
// readers may read while the recorder writes. A version-1 file is read as it
// is (read-only): its events are made from its records on first use, as its
// upgrade would make them.
//
// Every read walks the primary key (time_s, time_ns) or the events' start
// index over the range asked for, so a request costs the rows of its range,
// not the stored history: the days are found by stepping from one local
// day's end to the next stored record, and counted from the quarter counts
// (results_schema.h). Statements are prepared once per connection
// (statement_cache.h) and reset after each use, so no statement holds a snapshot
// (and with it the log) between reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/result_nodes.h"
#include "result_recorder/limit_events.h"
#include "result_recorder/sqlite_handle.h"
#include "result_recorder/statement_cache.h"

struct SResultRow {  // one stored record; NULL read back as NaN
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  std::array<SNodeValues, kResultNodeCount> nodes{};  // in kResultNodes order
};

struct SStoredDay {  // a local day that holds records
  std::string day;   // YYYY-MM-DD, local time; "" for records of no calendar day
  std::int64_t firstSec = 0, lastSec = 0, records = 0;
};

// Whether a reader maps the file into memory. Mapped reads are faster, but a
// file that shrinks or is rewritten in place under a mapping ends the
// reading process with SIGBUS: a long-running reader of a file others may
// replace (the live view) reads it copied.
enum class EFileMapping { kMapped, kCopied };

// A local day and the stored days on either side of it (their names, ""
// when there is none).
struct SDayPlace {
  bool stored = false;  // the day holds records
  std::string before, after;
};

// What the writer recorded of the batches it committed (results_schema.h,
// table arrivals), with the newest stored record, read in one snapshot: a
// reader that follows what arrives follows storing order, and tells a
// record from the future (the one stored last is newer than what came
// before it) or one older than the newest (it is not the newest).
struct SArrival {
  bool recorded = false;     // the file keeps arrivals (schema version 4 on)
  std::int64_t batches = 0;  // batches committed so far; grows with every one
  bool any = false;          // a record was stored (before version 4: one is stored)
  std::int64_t sec = 0;      // the record stored last: its time_s and time_ns
  std::int64_t nsec = 0;     // (before version 4: the newest stored)
  bool stillStored = false;  // that record is still stored (not deleted since)
  bool newestFound = false;  // any row is stored
  std::int64_t newestSec = 0, newestNsec = 0;  // the newest stored row
};

class CResultsReader {  // move-only, RAII over the sqlite3 handle
 public:
  // Opens an existing database read-only, also on read-only media (see
  // database_file.h). False with a message in `error` when the file is
  // missing, is not a regular file, has a "-wal" or "-shm" that is a link or
  // no regular file, is not a database of ours, or has a later schema
  // version. A version-1 file is read as it is, its events made in memory.
  bool open(const std::string& path, std::string& error,
            EFileMapping mapping = EFileMapping::kMapped);
  // Every local day (TZ) that holds records, ascending, as a day page names
  // them, in one read snapshot. Each day costs a few index seeks, and with
  // countRecords its quarter hours (countRows()); with countRecords false,
  // records is left 0. Records
  // after the last day with a four-digit year are one day named "", listed
  // first.
  bool listDays(std::vector<SStoredDay>& days, std::string& error, bool countRecords = true);
  // Whether the local day [dayStart, dayEnd) holds records, and the stored
  // days before and after it: a few index seeks, whatever is stored.
  bool placeDay(std::int64_t dayStart, std::int64_t dayEnd, SDayPlace& place, std::string& error);
  // The number of rows with fromSec <= sec < toSec: summed from the quarter
  // counts (results_schema.h) and the rows of the quarters the range cuts,
  // so a day costs its quarters, not its rows; counted from the rows in a
  // file before version 4.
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
  // The latest arrival (see SArrival): one row and two index seeks.
  bool readLatestArrival(SArrival& arrival, std::string& error);
  // SQLite's data_version: it changes when another connection committed, so a
  // watcher can skip reading when nothing was written.
  bool dataVersion(std::int64_t& version, std::string& error);
  // The kept statements of the open connection and its file, for readers of
  // further tables (cycle_reader.h).
  CStatementCache& statements() { return statements_; }
  const std::string& path() const { return statements_.path(); }
  // The work of the reads since the last reset (or the open).
  SReadCost readCost(bool reset);

 private:
  bool deriveEvents(std::string& error);
  // The stored day of the first record at or after fromSec; found false
  // when there is none. end is the end of its local day.
  bool dayFrom(std::int64_t fromSec, bool countRecords, bool& found, SStoredDay& day,
               std::int64_t& end, std::string& error);
  // One integer of a one-row query with up to two bound seconds; null
  // (false in `found`) when it answers NULL.
  bool queryValue(const std::string& sql, std::int64_t first, std::int64_t second,
                  std::int64_t& value, bool& found, const std::string& what, std::string& error);
  // count(*) of the rows in [fromSec, toSec), walking them.
  bool countStored(std::int64_t fromSec, std::int64_t toSec, std::int64_t& count,
                   std::string& error);
  bool visitEvents(CQuery& select, const std::function<bool(const SLimitEvent&)>& visit,
                   std::string& error);

  CSqliteDatabase database_;
  CStatementCache statements_;  // finalized before database_ closes
  bool version1_ = false;
  bool version4_ = false;  // arrivals and quarter counts kept
  bool derived_ = false;
  std::vector<SLimitEvent> derivedEvents_;  // of a version-1 file
};
