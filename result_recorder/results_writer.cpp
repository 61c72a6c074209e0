#include "result_recorder/results_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "result_recorder/database_file.h"
#include "result_recorder/results_schema.h"

namespace {

// How long a write waits for a reader's lock (e.g. a checkpoint racing the
// charts program) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

constexpr mode_t kDatabasePermissions = 0640;

std::string insertSql() {
  std::string sql = "INSERT OR REPLACE INTO results (" + resultsColumnList() + ") VALUES (?";
  for (int column = 1; column < 2 + 3 * kResultNodeCount; ++column) sql += ", ?";
  return sql + ")";
}

void bindValue(sqlite3_stmt* statement, int index, double value) {
  if (std::isnan(value)) {
    sqlite3_bind_null(statement, index);
  } else {
    sqlite3_bind_double(statement, index, value);
  }
}

bool createSchema(sqlite3* database, std::string& error) {
  return execSqlite(database,
                    "PRAGMA application_id = " + std::to_string(kResultsApplicationId) +
                        "; PRAGMA user_version = " + std::to_string(kResultsSchemaVersion) + "; " +
                        createResultsTableSql() + "; " + createDaysViewSql(),
                    error);
}

}  // namespace

CResultsWriter::~CResultsWriter() {
  std::string ignored;
  if (database_) commit(ignored);
}

bool CResultsWriter::fail(const std::string& what, std::string& error) {
  error = sqliteError(database_.get(), path_, what);
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  pending_ = 0;
  return false;
}

bool CResultsWriter::open(const std::string& path, std::string& error) {
  path_ = path;
  pending_ = 0;
  insert_.reset();
  begin_.reset();
  commit_.reset();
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
  insert_.reset();
  begin_.reset();
  commit_.reset();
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
    case ESchemaState::kOurs:
      break;
  }
  if (!execSqlite(database, "COMMIT", reason)) return fail("cannot write the database", error);

  insert_ = prepareSqlite(database, insertSql(), reason);
  begin_ = prepareSqlite(database, "BEGIN IMMEDIATE", reason);
  commit_ = prepareSqlite(database, "COMMIT", reason);
  if (!insert_ || !begin_ || !commit_) {
    error = path_ + ": cannot prepare the statements: " + reason;
    return false;
  }
  return true;
}

bool CResultsWriter::append(const CTirelOutputS& record, std::string& error) {
  if (!database_) {
    error = path_ + ": the database is not open";
    return false;
  }
  sqlite3* database = database_.get();
  if (pending_ == 0 && sqlite3_get_autocommit(database) != 0) {
    const int rc = sqlite3_step(begin_.get());
    sqlite3_reset(begin_.get());
    if (rc != SQLITE_DONE) return fail("cannot start a batch", error);
  }
  sqlite3_stmt* insert = insert_.get();
  sqlite3_bind_int64(insert, 1, record.time.tv_sec);
  sqlite3_bind_int64(insert, 2, record.time.tv_nsec);
  int index = 3;
  for (const SResultNode& node : kResultNodes) {
    const SNodeValues values = nodeValues(record, node);
    bindValue(insert, index++, values.sigmaB);
    bindValue(insert, index++, values.sigmaR);
    sqlite3_bind_int(insert, index++, values.exceeded);
  }
  const int rc = sqlite3_step(insert);
  sqlite3_reset(insert);
  if (rc != SQLITE_DONE) return fail("cannot store a record", error);
  ++pending_;
  return true;
}

bool CResultsWriter::commit(std::string& error) {
  if (!database_ || sqlite3_get_autocommit(database_.get()) != 0) {
    pending_ = 0;
    return true;
  }
  const int rc = sqlite3_step(commit_.get());
  sqlite3_reset(commit_.get());
  if (rc != SQLITE_DONE) return fail("cannot commit", error);
  pending_ = 0;
  return true;
}

void CResultsWriter::rollback() {
  if (database_ && sqlite3_get_autocommit(database_.get()) == 0) {
    sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  pending_ = 0;
}
