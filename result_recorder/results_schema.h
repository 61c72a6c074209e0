// The results history database: one SQLite file that keeps every mode-S
// result record the service sent.
//
//   PRAGMA application_id = kResultsApplicationId   marks the file as ours
//   PRAGMA user_version   = kResultsSchemaVersion   layout below, 1 today
//
//   TABLE results (
//     time_s  INTEGER NOT NULL,                 the record's time stamp
//     time_ns INTEGER NOT NULL,
//     -- for each of the 22 nodes of common/result_nodes.h, in that order:
//     "<sigmaBName>"          REAL,             e.g. "10JEC11SB901"; NULL for NaN
//     "<sigmaRName>"          REAL,             e.g. "10JEC11SR901"; NULL for NaN
//     "<sigmaRName>_exceeded" INTEGER NOT NULL, the record's exceed flag
//     PRIMARY KEY (time_s, time_ns)
//   ) WITHOUT ROWID
//
//   VIEW days (day TEXT, first_s, last_s, records)
//     one row per local day (YYYY-MM-DD in the reading process's TZ, the way
//     the service cuts its report days), ascending.
//
// A record whose time stamp is already stored replaces the row, so that a
// day replayed again gives the same history. A file with another
// application id or schema version is refused, never changed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "common/result_nodes.h"

inline constexpr std::int32_t kResultsApplicationId = 0x53475248;  // "SGRH"
inline constexpr int kResultsSchemaVersion = 1;

// Column names of node index i of kResultNodes.
std::string sigmaBColumn(int node);
std::string sigmaRColumn(int node);
std::string exceededColumn(int node);

// The statements that create the table and the view.
std::string createResultsTableSql();
std::string createDaysViewSql();
// "time_s, time_ns, "<B0>", "<R0>", "<R0>_exceeded", ..." in table order.
std::string resultsColumnList();

enum class ESchemaState { kEmpty, kOurs, kRefused };

// Reads the header of an open database: kEmpty for a file without any
// schema (new or zero-length), kOurs for a results database of this
// version, kRefused otherwise with the reason (naming path) in error. A file
// that is not a database at all is kRefused too.
ESchemaState checkResultsSchema(sqlite3* database, const std::string& path, std::string& error);
