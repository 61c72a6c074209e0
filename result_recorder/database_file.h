// The checks on the results database's files before SQLite opens them.
//
// The recorder often runs as root and writes the plant's results: a file
// another user planted under the database's name (or its "-wal"/"-shm"
// files), a link to some other file, or a FIFO that would hold every reader
// in its open, must be refused with a message naming the cause, before
// anything is created or written. Each file is opened without blocking
// (O_NONBLOCK) and checked on the opened descriptor.
//
// A reader only reads: it follows a link the operator put in the
// database's place, reads another user's file, and reads a database on
// read-only media or in a folder it may not write, where SQLite could not
// make the "-shm" file it reads a WAL database through.
#pragma once

#include <string>

#include "common/file_descriptor.h"

enum class EDatabaseAccess { kRead, kWrite };

struct SDatabaseFile {
  CFileDescriptor file;        // the checked database file; invalid when it is missing (kWrite)
  bool readImmutable = false;  // kRead: open it as immutable (see checkDatabaseFile)
  bool walPresent = false;
  bool shmPresent = false;
};

// Checks the file at path and its "-wal" and "-shm" files for `access`:
// - the database file must be a regular file; for kWrite it must not be a
//   link, and may be missing (it is then created);
// - "-wal" and "-shm" may be missing, else they must be regular files and
//   not links;
// - for kWrite each present file must belong to this user or root, must not
//   be writable by others and must have one name (no hard link).
// For kRead, readImmutable is set when no "-shm" exists and the folder
// cannot be written here (read-only media, another user's folder): the file
// is then read as it is, which is exact since no "-wal" holds records; a
// "-wal" with records that no "-shm" can be made for is refused, saying why.
// False with a message naming the file and the cause in error.
bool checkDatabaseFile(const std::string& path, EDatabaseAccess access, SDatabaseFile& checked,
                       std::string& error);

// Whether path (links not followed) still names the file behind `file`:
// SQLite opens by name, so this is asked once it has.
bool stillTheFile(const CFileDescriptor& file, const std::string& path);

// The URI that opens path read-only as an immutable file (with
// SQLITE_OPEN_URI).
std::string immutableUri(const std::string& path);
