#include "result_recorder/sqlite_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// SQLite's own opens of the database and of its "-wal", "-shm" and journal
// files, made without blocking and kept only for regular files (and the
// folders it syncs, and its source of random bytes): a FIFO swapped in after
// the checks of database_file.h must neither hold the program in open()
// nor be read.
int guardedOpen(const char* path, int flags, int mode) {
  const int file = ::open(path, flags | O_NONBLOCK, mode);
  if (file < 0) return file;
  struct stat status {};
  const bool allowed = fstat(file, &status) == 0 &&
                       (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ||
                        (S_ISCHR(status.st_mode) && std::strcmp(path, "/dev/urandom") == 0));
  if (!allowed) {
    ::close(file);
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
  return file;
}

void guardSqliteOpens() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr) {
      vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(guardedOpen));
    }
  });
}

}  // namespace

CSqliteDatabase openSqlite(const std::string& path, int flags, std::string& error,
                           const std::string& shownAs) {
  guardSqliteOpens();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  CSqliteDatabase database(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) {
    error = (shownAs.empty() ? path : shownAs) +
            ": cannot open: " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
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
