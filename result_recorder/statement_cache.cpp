#include "result_recorder/statement_cache.h"

#include <utility>

void CStatementCache::attach(sqlite3* database, std::string path) {
  close();
  database_ = database;
  path_ = std::move(path);
}

void CStatementCache::close() {
  statements_.clear();
  database_ = nullptr;
}

sqlite3_stmt* CStatementCache::statement(const std::string& sql, const std::string& what,
                                         std::string& error) {
  if (database_ == nullptr) {
    error = path_ + ": the database is not open";
    return nullptr;
  }
  const auto cached = statements_.find(sql);
  if (cached != statements_.end()) return cached->second.get();
  std::string reason;
  CSqliteStatement made = prepareSqlite(database_, sql, reason);
  if (!made) {
    error = path_ + ": cannot " + what + ": " + reason;
    return nullptr;
  }
  return statements_.emplace(sql, std::move(made)).first->second.get();
}

SReadCost CStatementCache::cost(bool reset) {
  SReadCost cost;
  for (const auto& [sql, statement] : statements_) {
    cost.steps += sqlite3_stmt_status(statement.get(), SQLITE_STMTSTATUS_VM_STEP, reset ? 1 : 0);
    cost.fullScanSteps +=
        sqlite3_stmt_status(statement.get(), SQLITE_STMTSTATUS_FULLSCAN_STEP, reset ? 1 : 0);
  }
  return cost;
}

CQuery::CQuery(CStatementCache& cache, const std::string& sql, std::string what)
    : cache_(cache), what_(std::move(what)) {
  statement_ = cache_.statement(sql, what_, prepareError_);
}

CQuery::~CQuery() {
  if (statement_ != nullptr) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

CQuery& CQuery::bind(int index, std::int64_t value) {
  if (statement_ != nullptr) sqlite3_bind_int64(statement_, index, value);
  return *this;
}

CQuery& CQuery::bind(int index, const std::optional<std::string_view>& text) {
  if (statement_ == nullptr) return *this;
  if (text) {
    sqlite3_bind_text(statement_, index, text->data(), static_cast<int>(text->size()),
                      SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement_, index);
  }
  return *this;
}

bool CQuery::failed(std::string& error) const {
  error = statement_ == nullptr ? prepareError_
                                : sqliteError(cache_.database(), cache_.path(), "cannot " + what_);
  return false;
}

bool CQuery::forEachRow(const std::function<bool(sqlite3_stmt*)>& visit, std::string& error) {
  if (statement_ == nullptr) return failed(error);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    if (!visit(statement_)) return true;
  }
  return rc == SQLITE_DONE || failed(error);
}

bool CQuery::firstRow(bool& found, std::string& error) {
  found = false;
  if (statement_ == nullptr) return failed(error);
  const int rc = sqlite3_step(statement_);
  found = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE || failed(error);
}

bool CQuery::integer(std::int64_t& value, bool& found, std::string& error) {
  if (!firstRow(found, error)) return false;
  found = found && sqlite3_column_type(statement_, 0) != SQLITE_NULL;
  value = found ? sqlite3_column_int64(statement_, 0) : 0;
  return true;
}

CReadSnapshot::CReadSnapshot(CStatementCache& cache) {
  sqlite3* database = cache.database();
  if (database == nullptr || sqlite3_get_autocommit(database) == 0) return;
  if (sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) database_ = database;
}

CReadSnapshot::~CReadSnapshot() {
  if (database_ != nullptr) sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
}
