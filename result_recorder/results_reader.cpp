#include "result_recorder/results_reader.h"

#include <limits>

#include "result_recorder/database_file.h"
#include "result_recorder/event_rebuild.h"
#include "result_recorder/event_table.h"
#include "result_recorder/results_schema.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr long long kMmapBytes = 1LL << 30;

double columnValue(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return sqlite3_column_double(statement, column);
}

void readRow(sqlite3_stmt* select, SResultRow& row) {
  row.sec = sqlite3_column_int64(select, 0);
  row.nsec = sqlite3_column_int64(select, 1);
  int column = 2;
  for (SNodeValues& node : row.nodes) {
    node.sigmaB = columnValue(select, column++);
    node.sigmaR = columnValue(select, column++);
    node.exceeded = sqlite3_column_int(select, column++);
  }
}

class CEventList final : public IEventSink {
 public:
  explicit CEventList(std::vector<SLimitEvent>& events) : events_(events) {}
  bool opened(SLimitEvent& event) override {
    event.id = static_cast<std::int64_t>(events_.size()) + 1;
    events_.push_back(event);
    return true;
  }
  bool closed(const SLimitEvent& event) override {
    events_[static_cast<std::size_t>(event.id - 1)] = event;
    return true;
  }

 private:
  std::vector<SLimitEvent>& events_;
};

bool overlaps(const SLimitEvent& event, std::int64_t fromSec, std::int64_t toSec, int node) {
  if (node >= 0 && event.node != node) return false;
  if (event.start.sec >= toSec) return false;
  return event.active() || event.end.sec > fromSec ||
         (event.end.sec == fromSec && event.end.nsec > 0);
}

}  // namespace

bool CResultsReader::open(const std::string& path, std::string& error, EFileMapping mapping) {
  path_ = path;
  database_.reset();
  version1_ = false;
  derived_ = false;
  derivedEvents_.clear();
  SDatabaseFile checked;
  if (!checkDatabaseFile(path, EDatabaseAccess::kRead, checked, error)) return false;
  if (checked.readImmutable) {
    // No "-shm" exists, so no recorder has it open (it writes through one):
    // the file alone is the database.
    database_ = openSqlite(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error, path);
  } else {
    database_ = openSqlite(path, SQLITE_OPEN_READONLY, error);
  }
  if (!database_) return false;
  sqlite3_busy_timeout(database_.get(), kBusyTimeoutMs);
  // Reads map the file instead of copying each page into the cache: a day
  // of one node walks every page of the day's rows.
  std::string ignored;
  const long long mapped = mapping == EFileMapping::kMapped ? kMmapBytes : 0;
  execSqlite(database_.get(), "PRAGMA mmap_size = " + std::to_string(mapped), ignored);
  switch (checkResultsSchema(database_.get(), path, error)) {
    case ESchemaState::kOurs:
    case ESchemaState::kVersion2:  // read as it is: the cycles come with its upgrade
      return true;
    case ESchemaState::kVersion1:
      version1_ = true;
      return true;
    case ESchemaState::kEmpty:
      error = path + ": not a results database (it holds no schema)";
      break;
    case ESchemaState::kRefused:
      break;
  }
  database_.reset();
  return false;
}

bool CResultsReader::listDays(std::vector<SStoredDay>& days, std::string& error) {
  days.clear();
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  std::string reason;
  CSqliteStatement statement =
      prepareSqlite(database_.get(), "SELECT day, first_s, last_s, records FROM days", reason);
  if (!statement) {
    error = path_ + ": cannot list the days: " + reason;
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    SStoredDay day;
    if (const unsigned char* text = sqlite3_column_text(statement.get(), 0)) {
      day.day = reinterpret_cast<const char*>(text);
    }
    day.firstSec = sqlite3_column_int64(statement.get(), 1);
    day.lastSec = sqlite3_column_int64(statement.get(), 2);
    day.records = sqlite3_column_int64(statement.get(), 3);
    days.push_back(std::move(day));
  }
  if (rc != SQLITE_DONE) {
    error = sqliteError(database_.get(), path_, "cannot list the days");
    return false;
  }
  return true;
}

bool CResultsReader::countRows(std::int64_t fromSec, std::int64_t toSec, std::int64_t& count,
                               std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  if (!count_) {
    std::string reason;
    count_ = prepareSqlite(
        database_.get(), "SELECT count(*) FROM results WHERE time_s >= ?1 AND time_s < ?2", reason);
    if (!count_) {
      error = path_ + ": cannot count the records: " + reason;
      return false;
    }
  }
  sqlite3_stmt* select = count_.get();
  sqlite3_bind_int64(select, 1, fromSec);
  sqlite3_bind_int64(select, 2, toSec);
  const int rc = sqlite3_step(select);
  count = rc == SQLITE_ROW ? sqlite3_column_int64(select, 0) : 0;
  sqlite3_reset(select);
  if (rc != SQLITE_ROW) {
    error = sqliteError(database_.get(), path_, "cannot count the records");
    return false;
  }
  return true;
}

bool CResultsReader::forEachRow(std::int64_t fromSec, std::int64_t toSec,
                                const std::function<void(const SResultRow&)>& visit,
                                std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  std::string reason;
  CSqliteStatement statement =
      prepareSqlite(database_.get(),
                    "SELECT " + resultsColumnList() +
                        " FROM results WHERE time_s >= ?1 AND time_s < ?2 ORDER BY time_s, time_ns",
                    reason);
  if (!statement) {
    error = path_ + ": cannot read the records: " + reason;
    return false;
  }
  sqlite3_stmt* select = statement.get();
  sqlite3_bind_int64(select, 1, fromSec);
  sqlite3_bind_int64(select, 2, toSec);
  SResultRow row;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    readRow(select, row);
    visit(row);
  }
  if (rc != SQLITE_DONE) {
    error = sqliteError(database_.get(), path_, "cannot read the records");
    return false;
  }
  return true;
}

bool CResultsReader::deriveEvents(std::string& error) {
  if (derived_) return true;
  CEventList list(derivedEvents_);
  std::string reason;
  if (!rebuildEvents(database_.get(), list, reason)) {
    error = path_ + ": cannot make the events of the records: " + reason;
    return false;
  }
  derived_ = true;
  return true;
}

bool CResultsReader::forEachEvent(std::int64_t fromSec, std::int64_t toSec, int node,
                                  const std::function<void(const SLimitEvent&)>& visit,
                                  std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  if (version1_) {
    if (!deriveEvents(error)) return false;
    for (const SLimitEvent& event : derivedEvents_) {
      if (overlaps(event, fromSec, toSec, node)) visit(event);
    }
    return true;
  }
  std::string reason;
  CSqliteStatement statement =
      prepareSqlite(database_.get(),
                    "SELECT " + eventsColumnList() +
                        " FROM events WHERE start_s < ?2 AND (ended_by IS NULL OR end_s > ?1 OR"
                        " (end_s = ?1 AND end_ns > 0)) AND (?3 IS NULL OR node = ?3)"
                        " ORDER BY start_s, start_ns, id",
                    reason);
  if (!statement) {
    error = path_ + ": cannot read the events: " + reason;
    return false;
  }
  sqlite3_stmt* select = statement.get();
  sqlite3_bind_int64(select, 1, fromSec);
  sqlite3_bind_int64(select, 2, toSec);
  if (node >= 0) {
    const std::string_view name = kResultNodes[node].sigmaRName;
    sqlite3_bind_text(select, 3, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(select, 3);
  }
  SLimitEvent event;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    if (!readEventRow(select, event)) {
      error = path_ + ": an event row of unknown kind, node or end (id " +
              std::to_string(event.id) + ")";
      return false;
    }
    visit(event);
  }
  if (rc != SQLITE_DONE) {
    error = sqliteError(database_.get(), path_, "cannot read the events");
    return false;
  }
  return true;
}

bool CResultsReader::forEachValue(
    int node, bool sigmaR, std::int64_t fromSec, std::int64_t toSec,
    const std::function<void(std::int64_t sec, std::int64_t nsec, double value)>& visit,
    std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  if (node < 0 || node >= kResultNodeCount) {
    error = path_ + ": no node " + std::to_string(node);
    return false;
  }
  const std::string column = sigmaR ? sigmaRColumn(node) : sigmaBColumn(node);
  std::string reason;
  CSqliteStatement statement = prepareSqlite(
      database_.get(),
      "SELECT time_s, time_ns, \"" + column +
          "\" FROM results WHERE time_s >= ?1 AND time_s < ?2 ORDER BY time_s, time_ns",
      reason);
  if (!statement) {
    error = path_ + ": cannot read the records: " + reason;
    return false;
  }
  sqlite3_stmt* select = statement.get();
  sqlite3_bind_int64(select, 1, fromSec);
  sqlite3_bind_int64(select, 2, toSec);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    visit(sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1), columnValue(select, 2));
  }
  if (rc != SQLITE_DONE) {
    error = sqliteError(database_.get(), path_, "cannot read the records");
    return false;
  }
  return true;
}

bool CResultsReader::newestRow(SResultRow& row, bool& found, std::string& error) {
  found = false;
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  std::string reason;
  CSqliteStatement statement = prepareSqlite(
      database_.get(),
      "SELECT " + resultsColumnList() + " FROM results ORDER BY time_s DESC, time_ns DESC LIMIT 1",
      reason);
  if (!statement) {
    error = path_ + ": cannot read the newest record: " + reason;
    return false;
  }
  const int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW) {
    readRow(statement.get(), row);
    found = true;
    return true;
  }
  if (rc == SQLITE_DONE) return true;
  error = sqliteError(database_.get(), path_, "cannot read the newest record");
  return false;
}

bool CResultsReader::dataVersion(std::int64_t& version, std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  std::string reason;
  CSqliteStatement statement = prepareSqlite(database_.get(), "PRAGMA data_version", reason);
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
    error = path_ + ": cannot read the data version: " +
            (reason.empty() ? std::string(sqlite3_errmsg(database_.get())) : reason);
    return false;
  }
  version = sqlite3_column_int64(statement.get(), 0);
  return true;
}
