// Files written by a program running as root must never be reached through a
// link another local user planted: a link named like the day's report would
// make the program truncate and overwrite whatever file it points to. So an
// output folder is opened once, and every folder and file below it is opened
// relative to it without following a link (openat with O_NOFOLLOW).
#pragma once

#include <sys/types.h>

#include <fstream>
#include <ios>
#include <string>
#include <utility>

#include "common/file_descriptor.h"

// True iff stat succeeds on path and it is a directory.
bool isDirExist(const std::string& path);
// Creates path and any missing parents (mode 0755), links followed: for an
// output folder the operator names, before it is opened with openFolder.
// True iff path is a directory afterwards; an existing plain file of that
// name gives false.
bool makePath(const std::string& path);

// The folder at path, links followed: the operator names it. Invalid with
// errno set on failure.
CFileDescriptor openFolder(const std::string& path);

// The folder `name` inside `parent`, created (with `mode`) when missing;
// never through a link. Invalid with errno set (ELOOP or ENOTDIR for a link,
// ENOTDIR for a plain file) on failure.
CFileDescriptor makeFolderAt(const CFileDescriptor& parent, const std::string& name,
                             mode_t mode = 0755);

// The regular file `name` inside `parent` for writing, created when missing
// (permission bits 0666 less the umask); emptied when `truncate`, else
// written at its end. Refused without a change to the file: a link (ELOOP),
// anything but a regular file (EINVAL), a file with more than one name
// (EMLINK: a hard link planted to another file). Invalid with errno set on
// failure.
CFileDescriptor openFileForWritingAt(const CFileDescriptor& parent, const std::string& name,
                                     bool truncate);

// Opens `stream` on the file behind `file` (not on a path, which a link could
// have replaced in the meantime), writing at its end. False with errno set.
bool openStreamOn(std::ofstream& stream, const CFileDescriptor& file,
                  std::ios_base::openmode extraMode = {});

// The file at path for reading, links followed, only when it is a regular
// file: a device or a FIFO named like a recording would feed a reader
// without end, or hold it in the open. Invalid with errno set (EINVAL for
// anything but a regular file) on failure.
CFileDescriptor openRegularFile(const std::string& path);

// Opens `stream` for reading on the file behind `file`. False with errno set.
bool openStreamOn(std::ifstream& stream, const CFileDescriptor& file);

// Whether the file behind `file` still has a name: false once it was
// removed (e.g. with its folder) while open, so that what is written to it
// is lost.
bool stillNamed(const CFileDescriptor& file);
