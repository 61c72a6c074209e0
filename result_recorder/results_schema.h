// The results history database: one SQLite file that keeps every mode-S
// result record the service sent.
//
//   PRAGMA application_id = kResultsApplicationId   marks the file as ours
//   PRAGMA user_version   = kResultsSchemaVersion   layout below, 4 today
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
//   TABLE events (                            the event log (limit_events.h)
//     id INTEGER PRIMARY KEY,
//     kind TEXT NOT NULL,                       'over_limit' or 'gap'
//     node TEXT,                                SigmaR name; NULL for a gap
//     start_s, start_ns INTEGER NOT NULL,       first record over the limit /
//                                               last record before the gap
//     end_s, end_ns INTEGER,                    NULL while active
//     ended_by TEXT,                            'back_under', 'gap',
//                                               'end_of_data'; NULL while active
//     peak REAL, peak_s, peak_ns INTEGER,       highest SigmaR and its time
//     records INTEGER NOT NULL,                 records over the limit
//     last_s, last_ns INTEGER NOT NULL,         the last of them
//     step_ns INTEGER NOT NULL)                 typical step when last written
//   INDEX events_by_start ON events (start_s)
//
//   TABLE superseded (                        records whose time stamp was
//     arrival INTEGER PRIMARY KEY,              already stored, in arrival order,
//     <the columns of results>)                 kept apart, never replacing a row
//   TABLE rejected (                          records that are no results
//     arrival INTEGER PRIMARY KEY,              (nanoseconds out of range, a time
//     time_s INTEGER, time_ns INTEGER,          no program can print, a flag not
//     reason TEXT NOT NULL, record BLOB NOT NULL)  0/1): the reason and raw bytes
//
//   TABLE cycle_settings (gate, significant, bin REAL NOT NULL)   one row, MPa:
//                                               the counting settings, kept for good
//   TABLE cycle_bins (node, day, range_bin, mean_bin, count)     every closed cycle
//     of a node (SigmaR name) by local day of its end: range [k, k+1) * bin,
//     mean [m, m+1) * bin; PRIMARY KEY (node, day, range_bin, mean_bin)
//   TABLE cycles (node, day, range, mean, start_s, start_ns, end_s, end_ns)
//     each closed cycle of range >= significant, with the times of its two
//     turning points; INDEX cycles_by_node_end ON cycles (node, end_s)
//   TABLE cycle_residue (node, day, seq, value, time_s, time_ns, confirmed)
//     each node's counting state after the day's last record (cycle_count.h:
//     the residue's turning points, then the unconfirmed points)
//   (cycle_store.h keeps them: they equal counting the stored SigmaR series.)
//
//   TABLE arrivals (batches INTEGER NOT NULL,  one row: the batches committed
//     last_s, last_ns INTEGER)                  so far and the time stamp of the
//                                               record stored last (in storing
//                                               order, not the newest); NULL
//                                               before the first
//   TABLE quarter_counts (quarter INTEGER PRIMARY KEY, records INTEGER NOT NULL)
//     the rows of results per quarter hour [quarter * 900, + 900) of the
//     epoch, kept by the triggers results_counted, results_uncounted and
//     results_recounted in the transaction that changes results, so that a
//     local day's records are summed, not counted: every zone's offset today
//     is a multiple of 15 minutes (results_reader.h counts the part of a
//     quarter a day edge cuts, for the older offsets).
//
// A record whose time stamp is already stored never replaces the row (a
// replaced span's rows are deleted first, results_writer.h). A file of an
// earlier schema version is upgraded by the writer in one transaction; one
// of another application id or a later version is refused, never changed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "common/result_nodes.h"

inline constexpr std::int32_t kResultsApplicationId = 0x53475248;  // "SGRH"
inline constexpr int kResultsSchemaVersion = 4;
inline constexpr std::int64_t kQuarterSeconds = 900;

// Column names of node index i of kResultNodes.
std::string sigmaBColumn(int node);
std::string sigmaRColumn(int node);
std::string exceededColumn(int node);

// The statements that create the tables and the view.
std::string createResultsTableSql();
// events, superseded, rejected and the index: what version 2 added.
std::string createVersion2TablesSql();
std::string createDaysViewSql();
// cycle_settings, cycle_bins, cycles, cycle_residue and the index: what
// version 3 added (the settings row is the caller's).
std::string createVersion3TablesSql();
// arrivals, quarter_counts and their triggers: what version 4 added.
std::string createVersion4TablesSql();
// Fills the tables of version 4 from the stored rows (an upgrade): the
// newest stored record stands for the one stored last.
std::string fillVersion4TablesSql();
// The quarter of quarter_counts that sec falls into.
std::int64_t quarterOf(std::int64_t sec);
// "time_s, time_ns, "<B0>", "<R0>", "<R0>_exceeded", ..." in table order.
std::string resultsColumnList();

// "id, kind, node, start_s, ..., step_ns": the columns of events in order.
std::string eventsColumnList();

enum class ESchemaState { kEmpty, kOurs, kVersion1, kVersion2, kVersion3, kRefused };

// Reads the header of an open database: kEmpty for a file without any
// schema (new or zero-length), kOurs for a results database of this
// version, kVersion1 for one that lacks the event log, kVersion2 for one
// that lacks the cycles, kVersion3 for one that lacks the arrivals and the
// quarter counts, kRefused otherwise
// with the reason (naming path) in error. A file that is not a database at
// all is kRefused too.
ESchemaState checkResultsSchema(sqlite3* database, const std::string& path, std::string& error);
