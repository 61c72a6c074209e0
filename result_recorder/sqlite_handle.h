// Move-only owners of an SQLite connection and a prepared statement.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

struct SSqliteCloser {
  void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
struct SStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using CSqliteDatabase = std::unique_ptr<sqlite3, SSqliteCloser>;
using CSqliteStatement = std::unique_ptr<sqlite3_stmt, SStatementFinalizer>;

// Opens path with the given sqlite3_open_v2 flags. On failure the handle is
// empty and error names the file and the reason.
CSqliteDatabase openSqlite(const std::string& path, int flags, std::string& error);

// Prepares sql; an empty handle and error on failure.
CSqliteStatement prepareSqlite(sqlite3* database, const std::string& sql, std::string& error);

// Runs statements without results; false with error on failure.
bool execSqlite(sqlite3* database, const std::string& sql, std::string& error);

// "<path>: <what>: <sqlite's message>".
std::string sqliteError(sqlite3* database, const std::string& path, const std::string& what);
