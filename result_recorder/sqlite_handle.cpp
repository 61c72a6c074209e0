#include "result_recorder/sqlite_handle.h"

CSqliteDatabase openSqlite(const std::string& path, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  CSqliteDatabase database(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) {
    error = path + ": cannot open: " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  return database;
}

CSqliteStatement prepareSqlite(sqlite3* database, const std::string& sql, std::string& error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(database, sql.c_str(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(database);
    sqlite3_finalize(raw);
    return nullptr;
  }
  return CSqliteStatement(raw);
}

bool execSqlite(sqlite3* database, const std::string& sql, std::string& error) {
  if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = sqlite3_errmsg(database);
  return false;
}

std::string sqliteError(sqlite3* database, const std::string& path, const std::string& what) {
  return path + ": " + what + ": " + sqlite3_errmsg(database);
}
