// The statements of one reading connection and their use. Each statement is
// prepared on its first use and kept until the connection closes; a use
// (CQuery) binds it, steps it, reports a failure as "<path>: cannot <what>:
// <SQLite's reason>", and resets it when it ends, so that no statement
// holds its read snapshot (and with it the log) between reads.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "result_recorder/sqlite_handle.h"

// The work SQLite did for the statements (sqlite3_stmt_status): virtual
// machine steps, and steps of full scans of a table or index.
struct SReadCost {
  std::int64_t steps = 0;
  std::int64_t fullScanSteps = 0;
};

class CStatementCache {
 public:
  // Statements of database (owned by the caller, who calls close() before
  // closing it), named by path in messages; with no database every use
  // fails, naming path.
  void attach(sqlite3* database, std::string path);
  // Finalizes every statement.
  void close();
  sqlite3* database() const { return database_; }
  const std::string& path() const { return path_; }
  // The statement of sql, prepared on first use; null with error naming what.
  sqlite3_stmt* statement(const std::string& sql, const std::string& what, std::string& error);
  // The work of every statement since the last reset.
  SReadCost cost(bool reset);

 private:
  sqlite3* database_ = nullptr;
  std::string path_;
  std::map<std::string, CSqliteStatement> statements_;
};

// One use of a kept statement. A statement that could not be prepared makes
// every call fail with the reason.
class CQuery {
 public:
  CQuery(CStatementCache& cache, const std::string& sql, std::string what);
  ~CQuery();
  CQuery(const CQuery&) = delete;
  CQuery& operator=(const CQuery&) = delete;

  CQuery& bind(int index, std::int64_t value);
  // Text (copied); no text binds NULL.
  CQuery& bind(int index, const std::optional<std::string_view>& text);

  // Steps through the rows, visit returning false to stop; false with error
  // when the statement failed.
  bool forEachRow(const std::function<bool(sqlite3_stmt*)>& visit, std::string& error);
  // Steps to the first row; found false when there is none. Its columns are
  // read from statement() until the use ends.
  bool firstRow(bool& found, std::string& error);
  // The first column of the one row the query answers; found false when it
  // answers NULL or nothing.
  bool integer(std::int64_t& value, bool& found, std::string& error);
  sqlite3_stmt* statement() const { return statement_; }

 private:
  bool failed(std::string& error) const;

  CStatementCache& cache_;
  std::string what_;
  std::string prepareError_;
  sqlite3_stmt* statement_ = nullptr;
};

// One read snapshot over several queries while it lives (a read
// transaction), so that figures read by several queries agree with each
// other while a writer commits; nothing when one is open already.
class CReadSnapshot {
 public:
  explicit CReadSnapshot(CStatementCache& cache);
  ~CReadSnapshot();
  CReadSnapshot(const CReadSnapshot&) = delete;
  CReadSnapshot& operator=(const CReadSnapshot&) = delete;

 private:
  sqlite3* database_ = nullptr;  // set while this snapshot is open
};
