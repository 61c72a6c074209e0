#include "result_recorder/results_writer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "result_recorder/database_open.h"
#include "result_recorder/event_rebuild.h"
#include "result_recorder/limit_events.h"
#include "result_recorder/record_check.h"
#include "result_recorder/results_schema.h"

namespace {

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
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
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
  clearRejected_.reset();
  storedFrom_.reset();
  activeAcross_.reset();
  dropEventsFrom_.reset();
  arrived_.reset();
  events_.reset();
  cycles_.reset();
}

bool CResultsWriter::fail(const std::string& what, std::string& error) {
  error = sqliteError(database_.get(), path_, what);
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  resumeAfterRollback();
  return false;
}

void CResultsWriter::resumeAfterRollback() {
  pending_ = {};
  lastStored_.reset();
  // The rollback brought the rows of the ranges emptied in this batch back.
  for (std::size_t index : clearedInBatch_) cleared_[index] = false;
  clearedInBatch_.clear();
  joinFrom_ = committedJoinFrom_;
  // The tracker ran ahead of what is stored now: it starts again from the
  // stored records and events, where the committed new records end when
  // records stored after them are still to be joined.
  std::string ignored;
  if (database_) {
    resumeTracker(database_.get(), tracker_, ignored, joinFrom_.value_or(INT64_MAX));
  }
  cycles_.reload(ignored);
}

bool CResultsWriter::failCycles(const std::string& reason, std::string& error) {
  fail("cannot count the stress cycles", error);
  error += " (" + reason + ")";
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
  if (joinFrom_ && (!beginBatch(error) || !joinStoredAfterRange(INT64_MAX, error))) return false;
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
  joinFrom_.reset();
  committedJoinFrom_.reset();
  closeStatements();
  tracker_.reset();
  database_.reset();
  SWritableFile file;
  if (!openWritableFile(path, file, error)) return false;
  database_ = std::move(file.database);
  if (prepare(error)) return true;
  closeStatements();
  database_.reset();
  removeIfMade(file, path);
  return false;
}

bool CResultsWriter::prepare(std::string& error) {
  sqlite3* database = database_.get();
  if (!lockAndUpgrade(database, path_, error)) return false;
  std::string reason;
  if (!events_.prepare(database, reason) ||
      (endLeftovers_ && !endLeftoverEvents(database, events_, reason)) ||
      !resumeTracker(database, tracker_, reason)) {
    error = path_ + ": cannot take over the event log: " + reason;
    sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  if (!cycles_.prepare(database, reason)) {
    error = path_ + ": cannot take over the stress cycles: " + reason;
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
  clearRejected_ =
      prepareSqlite(database, "DELETE FROM rejected WHERE time_s >= ?1 AND time_s < ?2", reason);
  storedFrom_ = prepareSqlite(database,
                              "SELECT " + trackedColumnList() +
                                  " FROM results WHERE time_s >= ?1 AND time_s < ?2"
                                  " ORDER BY time_s, time_ns",
                              reason);
  // A stretch of the stored log that was going on when the record at
  // (?2, ?3) came, the one before it being (?4, ?5): it had begun after
  // ?1 and its last record over the limit was that one or a later one.
  activeAcross_ = prepareSqlite(database,
                                "SELECT 1 FROM events WHERE kind = 'over_limit' AND start_s >= ?1"
                                " AND (start_s, start_ns) < (?2, ?3) AND (ended_by IS NULL OR"
                                " (last_s, last_ns) >= (?4, ?5)) LIMIT 1",
                                reason);
  dropEventsFrom_ = prepareSqlite(
      database, "DELETE FROM events WHERE start_s >= ?1 AND (start_s, start_ns) < (?2, ?3)",
      reason);
  arrived_ =
      prepareSqlite(database,
                    "UPDATE arrivals SET batches = batches + 1, last_s = coalesce(?1, last_s),"
                    " last_ns = coalesce(?2, last_ns)",
                    reason);
  if (!arrived_ || !insert_ || !insertSuperseded_ || !insertRejected_ || !begin_ || !commit_ ||
      !clear_ || !clearEvents_ || !clearSuperseded_ || !clearRejected_ || !storedFrom_ ||
      !activeAcross_ || !dropEventsFrom_) {
    error = path_ + ": cannot prepare the statements: " + reason;
    return false;
  }
  return true;
}

bool CResultsWriter::inBatch() const {
  return database_ && sqlite3_get_autocommit(database_.get()) == 0;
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
  if (!replace_.empty() || joinFrom_) {
    // Where the new records leave a replaced range, the records stored
    // after it come first; a range they enter is emptied.
    const std::int64_t sec = record.time.tv_sec;
    const std::size_t range = unclearedRangeOf(sec);
    if (range != std::string::npos) {
      if (!clearRange(range, error)) return false;
    } else if (joinFrom_ && sec >= *joinFrom_ && !joinStoredAfterRange(sec, error)) {
      return false;
    }
  }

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
  lastStored_ = time;
  bool wentBack = false;
  if (!tracker_.add(time, nodes, events_, wentBack)) return fail("cannot write an event", error);
  if (wentBack) ++pending_.wentBack;
  std::string reason;
  if (!cycles_.stored(time, nodes, reason)) return failCycles(reason, error);
  return true;
}

void CResultsWriter::replaceRanges(std::vector<std::pair<std::int64_t, std::int64_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  replace_ = std::move(ranges);
  cleared_.assign(replace_.size(), false);
}

std::size_t CResultsWriter::unclearedRangeOf(std::int64_t sec) const {
  // The last range that starts at or before sec.
  auto after =
      std::upper_bound(replace_.begin(), replace_.end(), sec,
                       [](std::int64_t value, const auto& range) { return value < range.first; });
  if (after == replace_.begin()) return std::string::npos;
  const std::size_t index = static_cast<std::size_t>(after - replace_.begin()) - 1;
  if (cleared_[index] || sec >= replace_[index].second) return std::string::npos;
  return index;
}

bool CResultsWriter::writeActiveProgress(std::string& error) {
  bool written = true;
  tracker_.forEachChanged(
      [&](const SLimitEvent& event) { written = written && events_.update(event); });
  if (!written) return fail("cannot write an event", error);
  tracker_.clean();
  return true;
}

bool CResultsWriter::deleteSpan(std::int64_t from, std::int64_t to, std::string& error) {
  // The cycles are counted again from the span's day on, once its rows are
  // gone (cycle_store.h).
  std::string reason;
  if (!cycles_.clearing(from, reason)) return failCycles(reason, error);
  // A stretch belongs to the day it starts in: the events that start in the
  // span go with its records and the records set apart there.
  for (sqlite3_stmt* clear :
       {clear_.get(), clearEvents_.get(), clearSuperseded_.get(), clearRejected_.get()}) {
    sqlite3_bind_int64(clear, 1, from);
    sqlite3_bind_int64(clear, 2, to);
    if (!step(clear)) return fail("cannot remove the stored records to replace", error);
  }
  return true;
}

bool CResultsWriter::clearRange(std::size_t index, std::string& error) {
  const auto [from, to] = replace_[index];
  // Records stored between the range the new records left and this one
  // come first (a range further back: all of them).
  if (joinFrom_ && !joinStoredAfterRange(from >= *joinFrom_ ? from : INT64_MAX, error)) {
    return false;
  }
  // The progress of the active events is written first: the tracker starts
  // again from the table once the range is gone.
  if (!writeActiveProgress(error) || !deleteSpan(from, to, error)) return false;
  // The events go on from the last record before the range, as they would
  // have if the range had never been stored.
  std::string reason;
  if (!reopenEventsCutAt(database_.get(), from, events_, reason) ||
      !resumeTracker(database_.get(), tracker_, reason, from)) {
    return fail("cannot take over the event log", error);
  }
  cleared_[index] = true;
  clearedInBatch_.push_back(index);
  joinFrom_ = to;
  return true;
}

namespace {

class CDiscardingSink final : public IEventSink {
 public:
  bool opened(SLimitEvent&) override { return true; }
  bool closed(const SLimitEvent&) override { return true; }
};

bool anyActive(const CEventTracker& tracker) {
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (tracker.hasActive(n)) return true;
  }
  return false;
}

}  // namespace

bool CResultsWriter::joinStoredAfterRange(std::int64_t beforeSec, std::string& error) {
  const std::int64_t from = *joinFrom_;
  joinFrom_.reset();
  if (!writeActiveProgress(error)) return false;
  // First a trial on a copy of the tracker: how far the stored events
  // differ from those of the records in order. Once more records than the
  // step window came after the range, the copy has nothing active and no
  // stored stretch was going on at a record, the two agree from there on
  // (the same last records, the same step, nothing active), so the events
  // from there stay as they are.
  sqlite3_stmt* rows = storedFrom_.get();
  sqlite3_bind_int64(rows, 1, from);
  sqlite3_bind_int64(rows, 2, beforeSec);
  CEventTracker trial = tracker_;
  CDiscardingSink discard;
  std::array<SNodeValues, kResultNodeCount> nodes{};
  STimeStamp time;
  STimeStamp previous;
  std::int64_t fed = 0;
  bool agreed = false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    readTrackedRow(rows, time, nodes);
    if (fed > CStepEstimate::kStepWindow && !anyActive(trial)) {
      sqlite3_stmt* across = activeAcross_.get();
      sqlite3_bind_int64(across, 1, from);
      sqlite3_bind_int64(across, 2, time.sec);
      sqlite3_bind_int64(across, 3, time.nsec);
      sqlite3_bind_int64(across, 4, previous.sec);
      sqlite3_bind_int64(across, 5, previous.nsec);
      const int found = sqlite3_step(across);
      sqlite3_reset(across);
      if (found == SQLITE_DONE) {
        agreed = true;
        break;
      }
      if (found != SQLITE_ROW) break;
    }
    bool wentBack = false;
    trial.add(time, nodes, discard, wentBack);
    previous = time;
    ++fed;
  }
  const bool read = rc == SQLITE_ROW ? agreed : rc == SQLITE_DONE;
  sqlite3_reset(rows);
  if (!read) return fail("cannot read the records stored after a replaced range", error);
  // The stored events up to there go; the records make them anew.
  const STimeStamp until = agreed ? time : STimeStamp{beforeSec, 0};
  sqlite3_stmt* drop = dropEventsFrom_.get();
  sqlite3_bind_int64(drop, 1, from);
  sqlite3_bind_int64(drop, 2, until.sec);
  sqlite3_bind_int64(drop, 3, until.nsec);
  if (!step(drop)) return fail("cannot remove the events to make anew", error);
  sqlite3_bind_int64(rows, 1, from);
  sqlite3_bind_int64(rows, 2, until.sec + (until.nsec > 0 ? 1 : 0));
  while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
    readTrackedRow(rows, time, nodes);
    if (agreed && !(time < until)) break;
    bool wentBack = false;
    if (!tracker_.add(time, nodes, events_, wentBack)) {
      sqlite3_reset(rows);
      return fail("cannot write an event", error);
    }
  }
  sqlite3_reset(rows);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    return fail("cannot read the records stored after a replaced range", error);
  }
  if (!agreed) return true;
  // From there on the stored log holds: the tracker continues after the
  // records stored before beforeSec.
  std::string reason;
  if (!resumeTracker(database_.get(), tracker_, reason, beforeSec)) {
    return fail("cannot take over the event log", error);
  }
  return true;
}

bool CResultsWriter::commit(std::string& error) {
  if (!database_ || sqlite3_get_autocommit(database_.get()) != 0) {
    committed_ += pending_;
    pending_ = {};
    return true;
  }
  if (!writeActiveProgress(error)) return false;
  std::string reason;
  if (!cycles_.flush(reason)) return failCycles(reason, error);
  // The batch is counted in arrivals with the record it stored last, so a
  // reader follows the order records were stored in, not their time.
  sqlite3_stmt* arrived = arrived_.get();
  if (lastStored_) {
    sqlite3_bind_int64(arrived, 1, lastStored_->sec);
    sqlite3_bind_int64(arrived, 2, lastStored_->nsec);
  } else {
    sqlite3_bind_null(arrived, 1);
    sqlite3_bind_null(arrived, 2);
  }
  if (!step(arrived)) return fail("cannot count the batch", error);
  if (!step(commit_.get())) return fail("cannot commit", error);
  committed_ += pending_;
  pending_ = {};
  lastStored_.reset();
  clearedInBatch_.clear();
  committedJoinFrom_ = joinFrom_;
  return true;
}

void CResultsWriter::rollback() {
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  resumeAfterRollback();
}

bool CResultsWriter::finish(std::string& error) {
  if (!database_) return true;
  if (joinFrom_ && (!beginBatch(error) || !joinStoredAfterRange(INT64_MAX, error))) return false;
  if (anyActive(tracker_)) {
    if (!beginBatch(error)) return false;
    if (!tracker_.finish(events_)) return fail("cannot end the events", error);
  }
  return commit(error);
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
