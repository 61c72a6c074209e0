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

// Opens path (or a URI, with SQLITE_OPEN_URI) with the given sqlite3_open_v2
// flags. On failure the handle is empty and error names the file (or
// `shownAs`) and the reason. SQLite's own opens of the file and its side
// files never block and take only regular files (a FIFO put in place of
// one is not opened). The checks with their messages are
// database_file.h's.
CSqliteDatabase openSqlite(const std::string& path, int flags, std::string& error,
                           const std::string& shownAs = {});

// Prepares sql; an empty handle and error on failure.
CSqliteStatement prepareSqlite(sqlite3* database, const std::string& sql, std::string& error);

// Runs statements without results; false with error on failure.
bool execSqlite(sqlite3* database, const std::string& sql, std::string& error);

// "<path>: <what>: <sqlite's message>".
std::string sqliteError(sqlite3* database, const std::string& path, const std::string& what);
