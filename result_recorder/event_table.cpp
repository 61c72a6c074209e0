/*
 * Keeps limit events as rows of the events table and brings tracker and table back in step with
 * the stored records. An event is inserted when it opens, takes the row's id, and is from then on
 * rewritten whole under that id, so prepare must come before any write. Resuming feeds a tracker
 * the newest record times and the rows still active. Cutting at a second turns events that reached
 * past it back into active ones, so that a resume at the same second afterwards can adopt them.
 */
#include "result_recorder/event_table.h"

#include <algorithm>
#include <cmath>

#include "result_recorder/results_schema.h"

namespace {

// Fills two neighbouring parameters, seconds at index and nanoseconds at index + 1, so a call with
// 3 also takes 4.
void bindTime(sqlite3_stmt* statement, int index, const STimeStamp& time) {
  sqlite3_bind_int64(statement, index, time.sec);
  sqlite3_bind_int64(statement, index + 1, time.nsec);
}

// NULL becomes an empty view. The view points into SQLite's own memory and holds only until the
// statement is stepped, reset or finalized, so it must be used at once.
std::string_view columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

STimeStamp columnTime(sqlite3_stmt* statement, int column) {
  return {sqlite3_column_int64(statement, column), sqlite3_column_int64(statement, column + 1)};
}

// Returns -1 for a name that no node carries, including the empty view a NULL column gives.
int nodeIndex(std::string_view sigmaRName) {
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (kResultNodes[n].sigmaRName == sigmaRName) return n;
  }
  return -1;
}

}  // namespace

bool CEventTable::prepare(sqlite3* database, std::string& error) {
  database_ = database;
  // Both statements number the event's fields 1 to 14 in the same order, which lets write() fill
  // either one. Only the update has a 15th parameter, the row id. A new field must be added to
  // both and to write().
  insert_ = prepareSqlite(database,
                          "INSERT INTO events (kind, node, start_s, start_ns, end_s, end_ns,"
                          " ended_by, peak, peak_s, peak_ns, records, last_s, last_ns, step_ns)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                          error);
  update_ = prepareSqlite(database,
                          "UPDATE events SET kind = ?1, node = ?2, start_s = ?3, start_ns = ?4,"
                          " end_s = ?5, end_ns = ?6, ended_by = ?7, peak = ?8, peak_s = ?9,"
                          " peak_ns = ?10, records = ?11, last_s = ?12, last_ns = ?13,"
                          " step_ns = ?14 WHERE id = ?15",
                          error);
  return insert_ && update_;
}

void CEventTable::reset() {
  insert_.reset();
  update_.reset();
  database_ = nullptr;
}

// Binds all 14 fields on every call, NULLs included, because sqlite3_reset keeps old bindings: a
// field left out would carry over the value of the event written before. SQLITE_STATIC makes
// SQLite keep the pointer without copying, so the name texts must stay in place until the step is
// done.
bool CEventTable::write(sqlite3_stmt* statement, const SLimitEvent& event) {
  const std::string_view kind = eventKindName(event.kind);
  sqlite3_bind_text(statement, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_STATIC);
  if (event.node >= 0) {
    const std::string_view node = kResultNodes[event.node].sigmaRName;
    sqlite3_bind_text(statement, 2, node.data(), static_cast<int>(node.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(statement, 2);
  }
  bindTime(statement, 3, event.start);
  if (event.active()) {
    // End time and ended_by stay NULL while the event is active; the query for active events finds
    // its rows by that NULL.
    sqlite3_bind_null(statement, 5);
    sqlite3_bind_null(statement, 6);
    sqlite3_bind_null(statement, 7);
  } else {
    bindTime(statement, 5, event.end);
    const std::string_view end = eventEndName(event.endedBy);
    sqlite3_bind_text(statement, 7, end.data(), static_cast<int>(end.size()), SQLITE_STATIC);
  }
  if (event.kind == EEventKind::kOverLimit) {
    if (std::isnan(event.peak)) {
      sqlite3_bind_null(statement, 8);
    } else {
      sqlite3_bind_double(statement, 8, event.peak);
    }
    bindTime(statement, 9, event.peakTime);
  } else {
    // A gap has no peak, so the peak and both parts of its time are cleared.
    for (int index = 8; index <= 10; ++index) sqlite3_bind_null(statement, index);
  }
  sqlite3_bind_int64(statement, 11, event.records);
  bindTime(statement, 12, event.lastOver);
  sqlite3_bind_int64(statement, 14, event.stepNanos);
  const int rc = sqlite3_step(statement);
  // The reset makes the statement ready for the next event, whether or not the step succeeded, so
  // the result is kept in rc first.
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

bool CEventTable::opened(SLimitEvent& event) {
  if (!write(insert_.get(), event)) return false;
  // The id must be fetched before anything else is inserted on this connection. Later updates find
  // the row by it.
  event.id = sqlite3_last_insert_rowid(database_);
  return true;
}

bool CEventTable::closed(const SLimitEvent& event) { return update(event); }

bool CEventTable::update(const SLimitEvent& event) {
  // The id is bound first because write() runs the statement as soon as it has filled parameters 1
  // to 14.
  sqlite3_bind_int64(update_.get(), 15, event.id);
  return write(update_.get(), event);
}

// Expects the columns in the order of eventsColumnList: the id at 0, then each field at the same
// number it has as a parameter in write(). NULL times read as 0, and a NULL peak leaves the
// event's default. Returns false for an unknown kind or end, or for an over-limit event whose node
// is not known.
bool readEventRow(sqlite3_stmt* statement, SLimitEvent& event) {
  event = SLimitEvent{};
  event.id = sqlite3_column_int64(statement, 0);
  if (!parseEventKind(columnText(statement, 1), event.kind)) return false;
  event.node = event.kind == EEventKind::kGap ? -1 : nodeIndex(columnText(statement, 2));
  if (event.kind == EEventKind::kOverLimit && event.node < 0) return false;
  event.start = columnTime(statement, 3);
  event.end = columnTime(statement, 5);
  if (!parseEventEnd(columnText(statement, 7), event.endedBy)) return false;
  if (sqlite3_column_type(statement, 8) != SQLITE_NULL) {
    event.peak = sqlite3_column_double(statement, 8);
  }
  event.peakTime = columnTime(statement, 9);
  event.records = sqlite3_column_int64(statement, 11);
  event.lastOver = columnTime(statement, 12);
  event.stepNanos = sqlite3_column_int64(statement, 14);
  return true;
}

bool readActiveEvents(sqlite3* database, std::vector<SLimitEvent>& events, std::string& error) {
  events.clear();
  CSqliteStatement select = prepareSqlite(
      database, "SELECT " + eventsColumnList() + " FROM events WHERE ended_by IS NULL ORDER BY id",
      error);
  if (!select) return false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    SLimitEvent event;
    if (!readEventRow(select.get(), event)) {
      error = "an event row of unknown kind or node (id " +
              std::to_string(sqlite3_column_int64(select.get(), 0)) + ")";
      return false;
    }
    events.push_back(event);
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  return true;
}

// Puts the tracker where it would stand after the last record before beforeSec. With no such
// record it stays freshly reset, and no active event is adopted.
bool resumeTracker(sqlite3* database, CEventTracker& tracker, std::string& error,
                   std::int64_t beforeSec) {
  tracker.reset();
  CSqliteStatement latest = prepareSqlite(database,
                                          "SELECT time_s, time_ns FROM results WHERE time_s < ?1"
                                          " ORDER BY time_s DESC, time_ns DESC LIMIT " +
                                              std::to_string(CStepEstimate::kStepWindow + 1),
                                          error);
  if (!latest) return false;
  sqlite3_bind_int64(latest.get(), 1, beforeSec);
  std::vector<STimeStamp> times;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(latest.get())) == SQLITE_ROW)
    times.push_back(columnTime(latest.get(), 0));
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  if (times.empty()) return true;
  // The query returns the newest first to make LIMIT keep the latest records; the spacings need
  // them oldest first.
  std::reverse(times.begin(), times.end());
  std::vector<std::int64_t> spacings;
  for (std::size_t i = 1; i < times.size(); ++i) {
    spacings.push_back(nanosBetween(times[i - 1], times[i]));
  }
  tracker.resume(times.back(), spacings);
  std::vector<SLimitEvent> active;
  if (!readActiveEvents(database, active, error)) return false;
  // An event active further on (a later stretch a writer left active) is
  // not yet going on where the tracker resumes.
  for (const SLimitEvent& event : active) {
    if (event.start.sec < beforeSec) tracker.adopt(event);
  }
  return true;
}

namespace {

// The records of a stretch that stay stored: those of [start, fromSec),
// every one of them over the limit.
bool restoreStretch(sqlite3* database, std::int64_t fromSec, SLimitEvent& event,
                    std::string& error) {
  const std::string sigmaR = "\"" + sigmaRColumn(event.node) + "\"";
  CSqliteStatement select = prepareSqlite(database,
                                          "SELECT time_s, time_ns, " + sigmaR +
                                              " FROM results WHERE (time_s, time_ns) >= (?1, ?2)"
                                              " AND time_s < ?3 ORDER BY time_s, time_ns",
                                          error);
  if (!select) return false;
  sqlite3_bind_int64(select.get(), 1, event.start.sec);
  sqlite3_bind_int64(select.get(), 2, event.start.nsec);
  sqlite3_bind_int64(select.get(), 3, fromSec);
  // Count, peak and last time are worked out anew, since the stored ones may come from rows past
  // the cut. With a record each second from 90 to 105 and fromSec 100, ten records stay and
  // lastOver becomes 99; a peak at 103 gives way to the highest value up to 99.
  event.records = 0;
  event.peak = std::nan("");
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const STimeStamp time = columnTime(select.get(), 0);
    ++event.records;
    event.lastOver = time;
    // A record without a value still counts and moves lastOver, but cannot be the peak. If no
    // record has a value, the peak stays NaN and is stored as NULL.
    if (sqlite3_column_type(select.get(), 2) == SQLITE_NULL) continue;
    const double value = sqlite3_column_double(select.get(), 2);
    // The strict comparison keeps the earliest of equal peaks.
    if (std::isnan(event.peak) || value > event.peak) {
      event.peak = value;
      event.peakTime = time;
    }
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  event.endedBy = EEventEnd::kActive;
  event.end = {};
  return true;
}

}  // namespace

bool reopenEventsCutAt(sqlite3* database, std::int64_t fromSec, CEventTable& table,
                       std::string& error) {
  // The last record that stays before fromSec: a stretch whose last record
  // over the limit it is was ended by a record at or after fromSec (or by
  // the end of the data there), which is gone.
  CSqliteStatement last = prepareSqlite(database,
                                        "SELECT time_s, time_ns FROM results WHERE time_s < ?1"
                                        " ORDER BY time_s DESC, time_ns DESC LIMIT 1",
                                        error);
  if (!last) return false;
  sqlite3_bind_int64(last.get(), 1, fromSec);
  const int found = sqlite3_step(last.get());
  if (found != SQLITE_ROW && found != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  if (found == SQLITE_DONE) return true;  // nothing stored before: no event either
  const STimeStamp lastKept = columnTime(last.get(), 0);
  last.reset();
  // Picks ended events that began before the cut and either end at or after it or were still over
  // the limit at the last kept record. With fromSec 100 and the last kept record at 99, a stretch
  // last over at 99 is reopened even if its end is stored as 99, while one last over at 95 and
  // ended at 97 is left alone. The row comparison looks at seconds first, then nanoseconds.
  CSqliteStatement select = prepareSqlite(
      database,
      "SELECT " + eventsColumnList() +
          " FROM events WHERE start_s < ?1 AND ended_by IS NOT NULL AND (end_s >= ?1 OR"
          " (kind = 'over_limit' AND (last_s, last_ns) >= (?2, ?3))) ORDER BY id",
      error);
  if (!select) return false;
  sqlite3_bind_int64(select.get(), 1, fromSec);
  bindTime(select.get(), 2, lastKept);
  // The events are collected before any is changed, because deleting or updating rows of a table
  // while a SELECT is still walking it can change what that SELECT returns.
  std::vector<SLimitEvent> cut;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    SLimitEvent event;
    if (readEventRow(select.get(), event)) cut.push_back(event);
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  select.reset();
  CSqliteStatement remove = prepareSqlite(database, "DELETE FROM events WHERE id = ?1", error);
  if (!remove) return false;
  const auto drop = [&](const SLimitEvent& event) {
    sqlite3_bind_int64(remove.get(), 1, event.id);
    const int done = sqlite3_step(remove.get());
    sqlite3_reset(remove.get());
    if (done != SQLITE_DONE) error = sqlite3_errmsg(database);
    return done == SQLITE_DONE;
  };
  for (SLimitEvent& event : cut) {
    // A gap goes: the next record tells it again.
    if (event.kind == EEventKind::kGap) {
      if (!drop(event)) return false;
      continue;
    }
    if (!restoreStretch(database, fromSec, event, error)) return false;
    if (event.records == 0) {
      // Nothing of it stays stored: it goes as well.
      if (!drop(event)) return false;
      continue;
    }
    // Rewrites the row under its old id, now active again, so the event goes on as the same one.
    if (!table.update(event)) {
      error = sqlite3_errmsg(database);
      return false;
    }
  }
  return true;
}
