#include "result_recorder/database_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "result_recorder/cycle_store.h"
#include "result_recorder/event_rebuild.h"

namespace {

// How long a write waits for a reader's lock (e.g. a checkpoint racing the
// charts program) before it gives up.
constexpr int kBusyTimeoutMs = 5000;

constexpr mode_t kDatabasePermissions = 0640;

// Reports SQLite's last error and rolls an open transaction back; always false.
bool failed(sqlite3* database, const std::string& path, const std::string& what,
            std::string& error) {
  error = sqliteError(database, path, what);
  if (sqlite3_get_autocommit(database) == 0) {
    sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return false;
}

// The arrivals and the quarter counts of the rows stored so far.
bool upgradeToVersion4(sqlite3* database, std::string& error) {
  return execSqlite(
      database,
      createVersion4TablesSql() + "; " + fillVersion4TablesSql() + "; PRAGMA user_version = 4",
      error);
}

// Creates the schema of this version in an empty database.
bool createResultsSchema(sqlite3* database, std::string& error) {
  return execSqlite(database,
                    "PRAGMA application_id = " + std::to_string(kResultsApplicationId) +
                        "; PRAGMA user_version = " + std::to_string(kResultsSchemaVersion) + "; " +
                        createResultsTableSql() + "; " + createDaysViewSql() + "; " +
                        createVersion2TablesSql() + "; " + createVersion3TablesSql() + "; " +
                        createVersion4TablesSql() +
                        "; INSERT INTO arrivals (batches, last_s, last_ns) VALUES (0, NULL, NULL)",
                    error) &&
         writeCycleSettings(database, kDefaultCycleSettings, error);
}

// Upgrades a database of the earlier version `state` names (kVersion1 to
// kVersion3) to this one, filling the new tables from its stored rows;
// other states are left as they are. False with the reason in error.
bool upgradeResultsSchema(sqlite3* database, ESchemaState state, std::string& error) {
  switch (state) {
    case ESchemaState::kVersion1:
      if (!upgradeToVersion2(database, error)) return false;
      [[fallthrough]];
    case ESchemaState::kVersion2:
      if (!upgradeToVersion3(database, error)) return false;
      [[fallthrough]];
    case ESchemaState::kVersion3:
      return upgradeToVersion4(database, error);
    case ESchemaState::kEmpty:
    case ESchemaState::kOurs:
    case ESchemaState::kRefused:
      break;
  }
  return true;
}

}  // namespace

bool openWritableFile(const std::string& path, SWritableFile& file, std::string& error) {
  file = SWritableFile{};
  // Every file is checked before anything is created or written.
  SDatabaseFile& checked = file.checked;
  if (!checkDatabaseFile(path, EDatabaseAccess::kWrite, checked, error)) return false;
  // A new file is made here, not by SQLite, so that it is created readable
  // by owner and group only, as the queues are: the history is the plant's
  // results. SQLite gives its log files the mode of the database file.
  bool& created = file.created;
  created = false;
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
  CSqliteDatabase& database = file.database;
  database = openSqlite(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
      error);
  // SQLite opened the name: it must still be the file checked.
  if (database && !stillTheFile(checked.file, path)) {
    error = path + ": replaced by another file while it was being opened";
    database.reset();
  }
  if (database) return true;
  removeIfMade(file, path);
  return false;
}

void removeIfMade(const SWritableFile& file, const std::string& path) {
  // A refused or failed open leaves nothing behind that it made.
  if (file.created && stillTheFile(file.checked.file, path)) {
    if (!file.checked.walPresent) ::unlink((path + "-wal").c_str());
    if (!file.checked.shmPresent) ::unlink((path + "-shm").c_str());
    ::unlink(path.c_str());
  }
}

bool lockAndUpgrade(sqlite3* database, const std::string& path, std::string& error) {
  sqlite3_busy_timeout(database, kBusyTimeoutMs);

  if (sqlite3_db_readonly(database, "main") == 1) {
    error = path + ": cannot write the database: the file is read-only for this user";
    return false;
  }
  // Everything that could write to the file comes after the check, so a
  // foreign file is never touched.
  if (checkResultsSchema(database, path, error) == ESchemaState::kRefused) return false;
  std::string reason;
  CSqliteStatement journal = prepareSqlite(database, "PRAGMA journal_mode = WAL", reason);
  const bool wal =
      journal && sqlite3_step(journal.get()) == SQLITE_ROW &&
      sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(journal.get(), 0)),
                      "wal") == 0;
  journal.reset();
  if (!wal) return failed(database, path, "cannot switch to WAL mode", error);
  // FULL syncs the log at every commit: a power cut then loses at most the
  // batch that was still open.
  if (!execSqlite(database, "PRAGMA synchronous = FULL", reason)) {
    return failed(database, path, "cannot set synchronous commits", error);
  }
  // A reader that reads while records come can keep the log from starting
  // over, and it grows; at its next start over it is cut back to this.
  if (!execSqlite(database, "PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimitBytes),
                  reason)) {
    return failed(database, path, "cannot limit the log", error);
  }
  // Taking the write lock proves the file and its log can be written now,
  // not at the first batch; the schema is checked again under the lock in
  // case another process created it meanwhile.
  if (!execSqlite(database, "BEGIN IMMEDIATE", reason)) {
    return failed(database, path, "cannot write the database", error);
  }
  const ESchemaState state = checkResultsSchema(database, path, error);
  switch (state) {
    case ESchemaState::kRefused:
      sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    case ESchemaState::kEmpty:
      if (!createResultsSchema(database, reason))
        return failed(database, path, "cannot create the schema", error);
      break;
    case ESchemaState::kVersion1:
    case ESchemaState::kVersion2:
    case ESchemaState::kVersion3:
      if (!upgradeResultsSchema(database, state, reason)) {
        error = path + ": cannot upgrade the database to schema version " +
                std::to_string(kResultsSchemaVersion) + ": " + reason;
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
      break;
    case ESchemaState::kOurs:
      break;
  }
  return true;
}
