#include "result_recorder/results_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "result_recorder/database_file.h"
#include "result_recorder/event_rebuild.h"
#include "result_recorder/record_check.h"
#include "result_recorder/results_schema.h"

namespace {

// How long a write waits for a reader's lock (e.g. a checkpoint racing the
// charts program) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

constexpr mode_t kDatabasePermissions = 0640;

constexpr int kRecordColumns = 2 + 3 * kResultNodeCount;

std::string insertSql(const std::string& table, const std::string& conflict) {
  std::string sql = "INSERT INTO " + table + " (" + resultsColumnList() + ") VALUES (?";
  for (int column = 1; column < kRecordColumns; ++column) sql += ", ?";
  return sql + ")" + conflict;
}

void bindValue(sqlite3_stmt* statement, int index, double value) {
  if (std::isnan(value)) {
    sqlite3_bind_null(statement, index);
  } else {
    sqlite3_bind_double(statement, index, value);
  }
}

void bindRecord(sqlite3_stmt* statement, const STimeStamp& time,
                const std::array<SNodeValues, kResultNodeCount>& nodes) {
  sqlite3_bind_int64(statement, 1, time.sec);
  sqlite3_bind_int64(statement, 2, time.nsec);
  int index = 3;
  for (const SNodeValues& values : nodes) {
    bindValue(statement, index++, values.sigmaB);
    bindValue(statement, index++, values.sigmaR);
    sqlite3_bind_int(statement, index++, values.exceeded);
  }
}

bool step(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

bool createSchema(sqlite3* database, std::string& error) {
  return execSqlite(database,
                    "PRAGMA application_id = " + std::to_string(kResultsApplicationId) +
                        "; PRAGMA user_version = " + std::to_string(kResultsSchemaVersion) + "; " +
                        createResultsTableSql() + "; " + createDaysViewSql() + "; " +
                        createVersion2TablesSql(),
                    error);
}

// A writer that was stopped or killed left its events active: they end
// where its records end, at the last record over the limit plus a step.
bool endLeftoverEvents(sqlite3* database, CEventTable& table, std::string& error) {
  std::vector<SLimitEvent> active;
  if (!readActiveEvents(database, active, error)) return false;
  for (SLimitEvent& event : active) {
    event.endedBy = EEventEnd::kEndOfData;
    event.end = overLimitEnd(event.endedBy, event.lastOver, event.lastOver, event.stepNanos);
    if (!table.closed(event)) {
      error = sqlite3_errmsg(database);
      return false;
    }
  }
  return true;
}

}  // namespace

SWriteCounts& SWriteCounts::operator+=(const SWriteCounts& other) {
  stored += other.stored;
  superseded += other.superseded;
  rejected += other.rejected;
  wentBack += other.wentBack;
  return *this;
}

CResultsWriter::~CResultsWriter() {
  std::string ignored;
  if (database_) finish(ignored);
}

void CResultsWriter::closeStatements() {
  insert_.reset();
  insertSuperseded_.reset();
  insertRejected_.reset();
  begin_.reset();
  commit_.reset();
  clear_.reset();
  clearEvents_.reset();
  clearSuperseded_.reset();
  events_.reset();
}

bool CResultsWriter::fail(const std::string& what, std::string& error) {
  error = sqliteError(database_.get(), path_, what);
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  pending_ = {};
  // The rollback brought the rows of the ranges emptied in this batch back.
  for (std::size_t index : clearedInBatch_) cleared_[index] = false;
  clearedInBatch_.clear();
  // The tracker ran ahead of what is stored now: it starts again from the
  // stored records and events.
  std::string ignored;
  if (database_) resumeTracker(database_.get(), tracker_, ignored);
  return false;
}

bool CResultsWriter::open(const std::string& path, std::string& error) {
  endLeftovers_ = true;
  return openFile(path, error);
}

bool CResultsWriter::openToContinue(const std::string& path, std::string& error) {
  endLeftovers_ = false;
  return openFile(path, error);
}

bool CResultsWriter::suspend(std::string& error) {
  if (!commit(error)) return false;
  closeStatements();
  tracker_.reset();
  database_.reset();
  return true;
}

bool CResultsWriter::openFile(const std::string& path, std::string& error) {
  path_ = path;
  pending_ = {};
  committed_ = {};
  closeStatements();
  tracker_.reset();
  database_.reset();
  // Every file is checked before anything is created or written.
  SDatabaseFile checked;
  if (!checkDatabaseFile(path, EDatabaseAccess::kWrite, checked, error)) return false;
  // A new file is made here, not by SQLite, so that it is created readable
  // by owner and group only, as the queues are: the history is the plant's
  // results. SQLite gives its log files the mode of the database file.
  bool created = false;
  if (!checked.file.valid()) {
    CFileDescriptor made(::open(path.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                                kDatabasePermissions));
    if (!made.valid() && errno != EEXIST) {
      error = path + ": cannot open: " + std::strerror(errno);
      return false;
    }
    created = made.valid();
    // A file that appeared meanwhile is checked like any other.
    if (!created && !checkDatabaseFile(path, EDatabaseAccess::kWrite, checked, error)) {
      return false;
    }
    if (created) checked.file = std::move(made);
  }
  // A writer is used by one thread at a time, so the connection needs no
  // locks of its own: they cost a tenth of a record's time.
  database_ = openSqlite(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
      error);
  // SQLite opened the name: it must still be the file checked.
  if (database_ && !stillTheFile(checked.file, path)) {
    error = path + ": replaced by another file while it was being opened";
    database_.reset();
  }
  if (database_ && prepare(error)) return true;
  closeStatements();
  database_.reset();
  // A refused or failed open leaves nothing behind that it made.
  if (created && stillTheFile(checked.file, path)) {
    if (!checked.walPresent) ::unlink((path + "-wal").c_str());
    if (!checked.shmPresent) ::unlink((path + "-shm").c_str());
    ::unlink(path.c_str());
  }
  return false;
}

bool CResultsWriter::prepare(std::string& error) {
  sqlite3* database = database_.get();
  sqlite3_busy_timeout(database, kBusyTimeoutMs);

  if (sqlite3_db_readonly(database, "main") == 1) {
    error = path_ + ": cannot write the database: the file is read-only for this user";
    return false;
  }
  // Everything that could write to the file comes after the check, so a
  // foreign file is never touched.
  if (checkResultsSchema(database, path_, error) == ESchemaState::kRefused) return false;
  std::string reason;
  CSqliteStatement journal = prepareSqlite(database, "PRAGMA journal_mode = WAL", reason);
  const bool wal =
      journal && sqlite3_step(journal.get()) == SQLITE_ROW &&
      sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(journal.get(), 0)),
                      "wal") == 0;
  journal.reset();
  if (!wal) return fail("cannot switch to WAL mode", error);
  // FULL syncs the log at every commit: a power cut then loses at most the
  // batch that was still open.
  if (!execSqlite(database, "PRAGMA synchronous = FULL", reason)) {
    return fail("cannot set synchronous commits", error);
  }
  // A reader that reads while records come can keep the log from starting
  // over, and it grows; at its next start over it is cut back to this.
  if (!execSqlite(database, "PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimitBytes),
                  reason)) {
    return fail("cannot limit the log", error);
  }
  // Taking the write lock proves the file and its log can be written now,
  // not at the first batch; the schema is checked again under the lock in
  // case another process created it meanwhile.
  if (!execSqlite(database, "BEGIN IMMEDIATE", reason)) {
    return fail("cannot write the database", error);
  }
  switch (checkResultsSchema(database, path_, error)) {
    case ESchemaState::kRefused:
      sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    case ESchemaState::kEmpty:
      if (!createSchema(database, reason)) return fail("cannot create the schema", error);
      break;
    case ESchemaState::kVersion1:
      if (!upgradeToVersion2(database, reason)) {
        error = path_ + ": cannot upgrade the database to schema version " +
                std::to_string(kResultsSchemaVersion) + ": " + reason;
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
      break;
    case ESchemaState::kOurs:
      break;
  }
  if (!events_.prepare(database, reason) ||
      (endLeftovers_ && !endLeftoverEvents(database, events_, reason)) ||
      !resumeTracker(database, tracker_, reason)) {
    error = path_ + ": cannot take over the event log: " + reason;
    sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  if (!execSqlite(database, "COMMIT", reason)) return fail("cannot write the database", error);

  insert_ = prepareSqlite(database, insertSql("results", " ON CONFLICT DO NOTHING"), reason);
  insertSuperseded_ = prepareSqlite(database, insertSql("superseded", ""), reason);
  insertRejected_ = prepareSqlite(
      database, "INSERT INTO rejected (time_s, time_ns, reason, record) VALUES (?, ?, ?, ?)",
      reason);
  begin_ = prepareSqlite(database, "BEGIN IMMEDIATE", reason);
  commit_ = prepareSqlite(database, "COMMIT", reason);
  clear_ =
      prepareSqlite(database, "DELETE FROM results WHERE time_s >= ?1 AND time_s < ?2", reason);
  clearEvents_ =
      prepareSqlite(database, "DELETE FROM events WHERE start_s >= ?1 AND start_s < ?2", reason);
  clearSuperseded_ =
      prepareSqlite(database, "DELETE FROM superseded WHERE time_s >= ?1 AND time_s < ?2", reason);
  if (!insert_ || !insertSuperseded_ || !insertRejected_ || !begin_ || !commit_ || !clear_ ||
      !clearEvents_ || !clearSuperseded_) {
    error = path_ + ": cannot prepare the statements: " + reason;
    return false;
  }
  return true;
}

bool CResultsWriter::beginBatch(std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  if (sqlite3_get_autocommit(database_.get()) == 0) return true;
  if (!step(begin_.get())) return fail("cannot start a batch", error);
  return true;
}

bool CResultsWriter::reject(const CTirelOutputS& record, const std::string& reason,
                            std::string& error) {
  sqlite3_stmt* insert = insertRejected_.get();
  sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(record.time.tv_sec));
  sqlite3_bind_int64(insert, 2, static_cast<std::int64_t>(record.time.tv_nsec));
  sqlite3_bind_text(insert, 3, reason.c_str(), static_cast<int>(reason.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(insert, 4, &record, static_cast<int>(sizeof record), SQLITE_TRANSIENT);
  if (!step(insert)) return fail("cannot keep a rejected record", error);
  lastFate_ = ERecordFate::kRejected;
  lastRejection_ = reason;
  ++pending_.rejected;
  return true;
}

bool CResultsWriter::append(const CTirelOutputS& record, std::string& error) {
  if (!beginBatch(error)) return false;
  const std::string problem = recordProblem(record);
  if (!problem.empty()) return reject(record, problem, error);
  if (!replace_.empty() && !clearRangeOf(record.time.tv_sec, error)) return false;

  const STimeStamp time{static_cast<std::int64_t>(record.time.tv_sec),
                        static_cast<std::int64_t>(record.time.tv_nsec)};
  std::array<SNodeValues, kResultNodeCount> nodes;
  for (int n = 0; n < kResultNodeCount; ++n) nodes[n] = nodeValues(record, kResultNodes[n]);
  bindRecord(insert_.get(), time, nodes);
  if (!step(insert_.get())) return fail("cannot store a record", error);
  if (sqlite3_changes(database_.get()) == 0) {
    // The stored row stays: a clock that went back must not erase results.
    bindRecord(insertSuperseded_.get(), time, nodes);
    if (!step(insertSuperseded_.get())) return fail("cannot keep a superseded record", error);
    lastFate_ = ERecordFate::kSuperseded;
    ++pending_.superseded;
    return true;
  }
  lastFate_ = ERecordFate::kStored;
  ++pending_.stored;
  bool wentBack = false;
  if (!tracker_.add(time, nodes, events_, wentBack)) return fail("cannot write an event", error);
  if (wentBack) ++pending_.wentBack;
  return true;
}

void CResultsWriter::replaceRanges(std::vector<std::pair<std::int64_t, std::int64_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  replace_ = std::move(ranges);
  cleared_.assign(replace_.size(), false);
}

bool CResultsWriter::clearRangeOf(std::int64_t sec, std::string& error) {
  // The last range that starts at or before the record.
  auto after =
      std::upper_bound(replace_.begin(), replace_.end(), sec,
                       [](std::int64_t value, const auto& range) { return value < range.first; });
  if (after == replace_.begin()) return true;
  const std::size_t index = static_cast<std::size_t>(after - replace_.begin()) - 1;
  if (cleared_[index] || sec >= replace_[index].second) return true;
  // The progress of the active events is written first: the tracker starts
  // again from the table once the range is gone.
  bool written = true;
  tracker_.forEachChanged(
      [&](const SLimitEvent& event) { written = written && events_.update(event); });
  if (!written) return fail("cannot write an event", error);
  tracker_.clean();
  // The records of the range, the events that start in it (a stretch
  // belongs to the day it starts in) and the records they superseded go
  // together, in the batch that stores the range's first new record.
  for (sqlite3_stmt* clear : {clear_.get(), clearEvents_.get(), clearSuperseded_.get()}) {
    sqlite3_bind_int64(clear, 1, replace_[index].first);
    sqlite3_bind_int64(clear, 2, replace_[index].second);
    if (!step(clear)) return fail("cannot remove the stored records of a replayed day", error);
  }
  // The events go on from the last record before the range, as they would
  // have if the range had never been stored.
  std::string reason;
  if (!reopenEventsCutAt(database_.get(), replace_[index].first, events_, reason) ||
      !resumeTracker(database_.get(), tracker_, reason, replace_[index].first)) {
    return fail("cannot take over the event log", error);
  }
  cleared_[index] = true;
  clearedInBatch_.push_back(index);
  return true;
}

bool CResultsWriter::commit(std::string& error) {
  if (!database_ || sqlite3_get_autocommit(database_.get()) != 0) {
    committed_ += pending_;
    pending_ = {};
    return true;
  }
  bool written = true;
  tracker_.forEachChanged(
      [&](const SLimitEvent& event) { written = written && events_.update(event); });
  if (!written) return fail("cannot write an event", error);
  tracker_.clean();
  if (!step(commit_.get())) return fail("cannot commit", error);
  committed_ += pending_;
  pending_ = {};
  clearedInBatch_.clear();
  return true;
}

void CResultsWriter::rollback() {
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  pending_ = {};
  // The tracker ran ahead of what is stored now: it starts again from the
  // stored records and events.
  std::string ignored;
  if (database_) resumeTracker(database_.get(), tracker_, ignored);
}

bool CResultsWriter::finish(std::string& error) {
  if (!database_) return true;
  bool anyActive = false;
  for (int n = 0; n < kResultNodeCount; ++n) anyActive = anyActive || tracker_.hasActive(n);
  if (anyActive) {
    if (!beginBatch(error)) return false;
    if (!tracker_.finish(events_)) return fail("cannot end the events", error);
  }
  return commit(error);
}

bool CResultsWriter::clearSpan(std::int64_t firstSec, std::int64_t lastSec, std::string& error) {
  if (!commit(error) || !beginBatch(error)) return false;
  const std::string range =
      " WHERE time_s BETWEEN " + std::to_string(firstSec) + " AND " + std::to_string(lastSec);
  std::string reason;
  if (!execSqlite(database_.get(),
                  "DELETE FROM results" + range + "; DELETE FROM superseded" + range +
                      "; DELETE FROM rejected" + range +
                      "; DELETE FROM events WHERE start_s BETWEEN " + std::to_string(firstSec) +
                      " AND " + std::to_string(lastSec),
                  reason)) {
    return fail("cannot clear the records to replace", error);
  }
  if (!step(commit_.get())) return fail("cannot commit", error);
  if (!resumeTracker(database_.get(), tracker_, reason)) {
    error = path_ + ": cannot take over the event log: " + reason;
    return false;
  }
  return true;
}

bool CResultsWriter::truncateLog(std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  if (sqlite3_get_autocommit(database_.get()) == 0) {
    error = path_ + ": cannot truncate the log: a batch is open";
    return false;
  }
  if (sqlite3_wal_checkpoint_v2(database_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                nullptr) != SQLITE_OK) {
    error = sqliteError(database_.get(), path_, "cannot truncate the log");
    return false;
  }
  return true;
}
