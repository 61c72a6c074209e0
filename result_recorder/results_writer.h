// The writer of the results database: creates or opens it (upgrading a
// file of an earlier version, database_open.h), stores result records in batch transactions
// and keeps the event log (limit_events.h) and the stress cycles
// (cycle_store.h) in the same transactions, so that whoever stores records
// through it gets the events and the cycles with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/queue_records.h"
#include "result_recorder/cycle_store.h"
#include "result_recorder/database_open.h"
#include "result_recorder/event_table.h"
#include "result_recorder/limit_events.h"
#include "result_recorder/sqlite_handle.h"

// What became of the records given to append().
struct SWriteCounts {
  std::int64_t stored = 0;      // new rows of results
  std::int64_t superseded = 0;  // time stamp already stored: kept in table superseded
  std::int64_t rejected = 0;    // no result (record_check.h): kept in table rejected
  std::int64_t wentBack = 0;    // stored, time before the last one's: the events start anew
  std::int64_t all() const { return stored + superseded + rejected; }
  SWriteCounts& operator+=(const SWriteCounts& other);
};

enum class ERecordFate { kStored, kSuperseded, kRejected };

class CResultsWriter {
 public:
  CResultsWriter() = default;
  CResultsWriter(CResultsWriter&&) = default;
  CResultsWriter& operator=(CResultsWriter&&) = default;
  // Drops the open batch, nothing else: whoever stops writing says whether
  // the data ended (finish()) or the work goes on later (suspend()); a
  // writer dropped without either leaves its events active for the next
  // opener, as a killed one does.
  ~CResultsWriter();

  // Opens the database at path for writing, creating the file and its
  // schema when it is missing or empty, in WAL mode with a synced commit and
  // the log cut back to kLogSizeLimitBytes whenever it starts over. A
  // new file is made readable by owner and group only (0640, less umask).
  // The file and its "-wal" and "-shm" are checked first (database_file.h):
  // a link, anything but a regular file, a file of another user than this
  // one or root or writable by others is refused, so is a file that is no
  // results database of schema version 1 to 4; such a file is left untouched,
  // and a failed open removes the file it had made. Proves the file can be
  // written before it returns true. False with a message naming path and
  // the cause in error. A file of version 1 to 3 is upgraded in one
  // transaction (its events, cycles and quarter counts made from its records). Events a writer
  // before left active (it was killed) end as end_of_data at their last record plus a step, before
  // anything else.
  bool open(const std::string& path, std::string& error);
  // As open(), but events left active carry on with the records appended
  // next: for the one program that stored them and now continues its own
  // interrupted work (see suspend()).
  bool openToContinue(const std::string& path, std::string& error);

  // Stores one record in the open batch, starting a batch when none is open,
  // and carries the events on. A record whose time stamp is stored already
  // keeps the stored row and goes to table superseded; a record that is no
  // result goes to table rejected (lastFate() and lastRejection() tell). On
  // failure the whole batch is gone (rolled back) and error says why.
  bool append(const CTirelOutputS& record, std::string& error);

  // Time ranges [from, to) whose stored rows the new records replace: the
  // one way stored records are replaced. The first record that falls into a
  // range deletes, in the batch that stores it, every stored row of that
  // range (results, superseded, rejected) and the events that start in it,
  // so a range is emptied only when this run writes into it and only after
  // open() accepted the file. The events then go on from the last record
  // before the range: a stretch the range cut is active again from the rows
  // that stay. Once the new records leave the range (a record after it,
  // finish() or suspend()), the records stored after it are joined on as if
  // everything had been stored once in time order (the events they start
  // are made anew until the log agrees with the stored one again). Call
  // after open(); the ranges must not overlap.
  void replaceRanges(std::vector<std::pair<std::int64_t, std::int64_t>> ranges);

  // Commits the open batch, with the progress of the active events, and
  // counts it in arrivals (results_schema.h) with the record it stored last.
  // On failure the batch is rolled back.
  bool commit(std::string& error);
  // Drops the open batch, if any: none of its records is stored.
  void rollback();

  // The data ended: ends every active event as end_of_data and commits.
  bool finish(std::string& error);

  // Commits and closes the database leaving the active events active, for
  // a writer that openToContinue() later; false with error.
  bool suspend(std::string& error);

  // Whether a batch (a write transaction) is open.
  bool inBatch() const;

  // Copies the whole log into the database and truncates it to nothing
  // (a truncating checkpoint), for a quiet moment; false with error when a
  // reader still reads what the log holds or a batch is open.
  bool truncateLog(std::string& error);

  // Records appended since the last commit, of every fate.
  std::int64_t pendingRecords() const { return pending_.all(); }
  const SWriteCounts& pendingCounts() const { return pending_; }
  const SWriteCounts& committedCounts() const { return committed_; }
  ERecordFate lastFate() const { return lastFate_; }
  const std::string& lastRejection() const { return lastRejection_; }
  const std::string& path() const { return path_; }

 private:
  // The part of open() after the file is open; false leaves it to open()
  // to drop the connection.
  bool prepare(std::string& error);
  bool openFile(const std::string& path, std::string& error);
  bool beginBatch(std::string& error);
  bool reject(const CTirelOutputS& record, const std::string& reason, std::string& error);
  // Reports sqlite's last error, rolls back the open batch; always false.
  bool fail(const std::string& what, std::string& error);
  // As fail(), for the stress cycles, with their reason.
  bool failCycles(const std::string& reason, std::string& error);
  void closeStatements();
  // The index of the range not yet emptied that sec falls into, or npos.
  std::size_t unclearedRangeOf(std::int64_t sec) const;
  // Empties range index; false on failure.
  bool clearRange(std::size_t index, std::string& error);
  // Deletes the stored rows and the events that start in [from, to): the
  // one place stored records are taken out.
  bool deleteSpan(std::int64_t from, std::int64_t to, std::string& error);
  // Carries the events on over the stored records in [joinFrom_, beforeSec)
  // after the new records of a range; false on failure.
  bool joinStoredAfterRange(std::int64_t beforeSec, std::string& error);
  bool writeActiveProgress(std::string& error);
  // After a rollback: the tracker where the committed records leave it.
  void resumeAfterRollback();

  std::string path_;
  CSqliteDatabase database_;
  CSqliteStatement insert_;
  CSqliteStatement insertSuperseded_;
  CSqliteStatement insertRejected_;
  CSqliteStatement begin_;
  CSqliteStatement commit_;
  CEventTable events_;
  CEventTracker tracker_;
  CCycleStore cycles_;
  SWriteCounts pending_;
  SWriteCounts committed_;
  ERecordFate lastFate_ = ERecordFate::kStored;
  bool endLeftovers_ = true;
  std::string lastRejection_;
  CSqliteStatement clear_;
  CSqliteStatement clearEvents_;
  CSqliteStatement clearSuperseded_;
  CSqliteStatement clearRejected_;
  CSqliteStatement storedFrom_;    // the tracked columns of rows in [?1, ?2), in order
  CSqliteStatement activeAcross_;  // a stored stretch going on before a record
  CSqliteStatement dropEventsFrom_;
  CSqliteStatement arrived_;  // the batch counted in arrivals
  // The record of the open batch stored last, for arrivals.
  std::optional<STimeStamp> lastStored_;
  // Ascending ranges to replace, and which of them this run has emptied.
  std::vector<std::pair<std::int64_t, std::int64_t>> replace_;
  std::vector<bool> cleared_;
  std::vector<std::size_t> clearedInBatch_;
  // The end of the range the new records are in while records stored after
  // it still wait to be joined; as committed, for a rollback.
  std::optional<std::int64_t> joinFrom_;
  std::optional<std::int64_t> committedJoinFrom_;
};
