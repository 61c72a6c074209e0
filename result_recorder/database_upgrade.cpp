#include "result_recorder/database_upgrade.h"

#include "result_recorder/cycle_store.h"
#include "result_recorder/event_rebuild.h"
#include "result_recorder/sqlite_handle.h"

namespace {

// The arrivals and the quarter counts of the rows stored so far.
bool upgradeToVersion4(sqlite3* database, std::string& error) {
  return execSqlite(
      database,
      createVersion4TablesSql() + "; " + fillVersion4TablesSql() + "; PRAGMA user_version = 4",
      error);
}

}  // namespace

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
