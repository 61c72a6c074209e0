// Opening the results database for writing, and its schema: the checks of
// the file (database_file.h), the new file made with the history's mode,
// the connection's settings (WAL, synced commits, the log's size limit), the
// write lock, and the schema made for an empty file or brought up to this
// version for a file of an earlier one, all before the writer
// (results_writer.h) takes over the tables it keeps in that transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "result_recorder/database_file.h"
#include "result_recorder/results_schema.h"
#include "result_recorder/sqlite_handle.h"

// The size the log ("-wal") is cut back to when it starts over: above what
// a steady stream fills between two automatic checkpoints (about 1000 pages
// and a batch), so that only a log that grew beside a reader is cut.
inline constexpr std::int64_t kLogSizeLimitBytes = std::int64_t{16} << 20;

struct SWritableFile {
  CSqliteDatabase database;
  SDatabaseFile checked;  // the file SQLite opened, as checked
  bool created = false;   // made by this open (0640, less umask)
};

// Checks path and its "-wal" and "-shm" for writing, makes the file when it
// is missing and opens it; false with a message naming path and the cause.
bool openWritableFile(const std::string& path, SWritableFile& file, std::string& error);

// After a refused or failed open: removes the file (and the log files) that
// openWritableFile made, when path still names it.
void removeIfMade(const SWritableFile& file, const std::string& path);

// Sets the connection up for writing and takes the write lock (BEGIN
// IMMEDIATE), proving the file can be written now; then creates the schema
// of an empty file or upgrades a file of an earlier version. A file that is
// no results database of ours, or of a later version, is refused before
// anything is written to it. True with the transaction open; false with
// error (rolled back).
bool lockAndUpgrade(sqlite3* database, const std::string& path, std::string& error);
