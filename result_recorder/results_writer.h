// The recorder's side of the results database: creates or opens it, stores
// result records in batch transactions and commits them on request.
#pragma once

#include <cstdint>
#include <string>

#include "common/queue_records.h"
#include "result_recorder/sqlite_handle.h"

class CResultsWriter {
 public:
  CResultsWriter() = default;
  CResultsWriter(CResultsWriter&&) = default;
  CResultsWriter& operator=(CResultsWriter&&) = default;
  // Commits what is still pending, as a closing file stream flushes; a
  // failure there goes unreported, so callers that care call commit() first.
  ~CResultsWriter();

  // Opens the database at path for writing, creating the file and its
  // schema when it is missing or empty, in WAL mode with a synced commit. A
  // new file is made readable by owner and group only (0640, less umask).
  // The file and its "-wal" and "-shm" are checked first (database_file.h):
  // a link, anything but a regular file, a file of another user than this
  // one or root or writable by others is refused, so is a file that is no
  // results database of this schema version; such a file is left untouched,
  // and a failed open removes the file it had made. Proves the file can be
  // written before it returns true. False with a message naming path and
  // the cause in error.
  bool open(const std::string& path, std::string& error);

  // Stores one record in the open batch, starting a batch when none is open.
  // A record with a stored time stamp replaces that row. On failure the
  // whole batch is gone (rolled back) and error says why.
  bool append(const CTirelOutputS& record, std::string& error);

  // Commits the open batch, if any. On failure the batch is rolled back.
  bool commit(std::string& error);
  // Drops the open batch, if any: none of its records is stored.
  void rollback();

  // Records appended since the last commit.
  std::int64_t pendingRecords() const { return pending_; }
  const std::string& path() const { return path_; }

 private:
  // The part of open() after the file is open; false leaves it to open()
  // to drop the connection.
  bool prepare(std::string& error);
  // Reports sqlite's last error, rolls back the open batch; always false.
  bool fail(const std::string& what, std::string& error);

  std::string path_;
  CSqliteDatabase database_;
  CSqliteStatement insert_;
  CSqliteStatement begin_;
  CSqliteStatement commit_;
  std::int64_t pending_ = 0;
};
