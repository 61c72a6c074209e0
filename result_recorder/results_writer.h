// The writer of the results database: creates or opens it (upgrading a
// version-1 file), stores result records in batch transactions and keeps
// the event log (limit_events.h) in the same transactions, so that whoever
// stores records through it gets the events with them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/queue_records.h"
#include "result_recorder/event_table.h"
#include "result_recorder/limit_events.h"
#include "result_recorder/sqlite_handle.h"

// The size the log ("-wal") is cut back to when it starts over: above what
// a steady stream fills between two automatic checkpoints (about 1000 pages
// and a batch), so that only a log that grew beside a reader is cut.
inline constexpr std::int64_t kLogSizeLimitBytes = std::int64_t{16} << 20;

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
  // finish(), as a closing file stream flushes; a failure there goes
  // unreported, so callers that care call finish() first.
  ~CResultsWriter();

  // Opens the database at path for writing, creating the file and its
  // schema when it is missing or empty, in WAL mode with a synced commit and
  // the log cut back to kLogSizeLimitBytes whenever it starts over. A
  // new file is made readable by owner and group only (0640, less umask).
  // The file and its "-wal" and "-shm" are checked first (database_file.h):
  // a link, anything but a regular file, a file of another user than this
  // one or root or writable by others is refused, so is a file that is no
  // results database of schema version 1 or 2; such a file is left untouched,
  // and a failed open removes the file it had made. Proves the file can be
  // written before it returns true. False with a message naming path and
  // the cause in error. A version-1 file is upgraded in one transaction (its
  // events made from its records). Events a writer before left active (it
  // was killed) end as end_of_data at their last record plus a step, before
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
  // first record that falls into a range deletes every stored row of that
  // range, the events that start in it and the records they superseded, in
  // the batch that stores it, so a range is emptied only when this run
  // writes into it and only after open() accepted the file; the events then
  // go on from what stays stored. Call after open(); the ranges must not
  // overlap.
  void replaceRanges(std::vector<std::pair<std::int64_t, std::int64_t>> ranges);

  // Commits the open batch, with the progress of the active events. On
  // failure the batch is rolled back.
  bool commit(std::string& error);
  // Drops the open batch, if any: none of its records is stored.
  void rollback();

  // The data ended: ends every active event as end_of_data and commits.
  bool finish(std::string& error);

  // Commits and closes the database leaving the active events active, for
  // a writer that openToContinue() later; false with error.
  bool suspend(std::string& error);

  // Makes room for records computed anew: deletes, in one transaction, the
  // rows of results, superseded and rejected whose time second lies in
  // [firstSec, lastSec] and the events that start there; the events then
  // continue from what stays stored. False with error (nothing deleted).
  bool clearSpan(std::int64_t firstSec, std::int64_t lastSec, std::string& error);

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
  void closeStatements();
  // Empties the range the record falls into, once; false on failure.
  bool clearRangeOf(std::int64_t sec, std::string& error);

  std::string path_;
  CSqliteDatabase database_;
  CSqliteStatement insert_;
  CSqliteStatement insertSuperseded_;
  CSqliteStatement insertRejected_;
  CSqliteStatement begin_;
  CSqliteStatement commit_;
  CEventTable events_;
  CEventTracker tracker_;
  SWriteCounts pending_;
  SWriteCounts committed_;
  ERecordFate lastFate_ = ERecordFate::kStored;
  bool endLeftovers_ = true;
  std::string lastRejection_;
  CSqliteStatement clear_;
  CSqliteStatement clearEvents_;
  CSqliteStatement clearSuperseded_;
  // Ascending ranges to replace, and which of them this run has emptied.
  std::vector<std::pair<std::int64_t, std::int64_t>> replace_;
  std::vector<bool> cleared_;
  std::vector<std::size_t> clearedInBatch_;
};
