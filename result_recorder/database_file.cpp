#include "result_recorder/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

enum class EFound { kMissing, kFound, kRefused };

// Opens `name` without blocking (a FIFO opens at once) and without
// following a link unless `followLink`, and checks what it is. Messages
// start with the database's path, then name a side file.
EFound openAndCheck(const std::string& path, const std::string& name, bool followLink,
                    EDatabaseAccess access, CFileDescriptor& file, struct stat& status,
                    std::string& error) {
  const std::string lead = path + ": " + (name == path ? std::string() : name + " ");
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  file = CFileDescriptor(::open(name.c_str(), flags));
  if (!file.valid()) {
    if (errno == ENOENT) return EFound::kMissing;
    if (errno == ELOOP && !followLink) {
      error = lead + "is a symbolic link";
    } else if (errno == ENXIO) {  // a socket
      error = lead + "is not a regular file";
    } else {
      error = (name == path ? path : path + ": " + name) + ": cannot open: " + std::strerror(errno);
    }
    return EFound::kRefused;
  }
  if (fstat(file.get(), &status) != 0) {
    error = (name == path ? path : path + ": " + name) + ": cannot open: " + std::strerror(errno);
    return EFound::kRefused;
  }
  if (!S_ISREG(status.st_mode)) {
    error = lead + "is not a regular file";
    return EFound::kRefused;
  }
  if (access == EDatabaseAccess::kWrite) {
    const bool trustedOwner = status.st_uid == 0 || status.st_uid == geteuid();
    if (!trustedOwner || (status.st_mode & S_IWOTH) != 0) {
      error = lead + "refused: owner uid " + std::to_string(status.st_uid) + ", mode " +
              modeText(status.st_mode) +
              " (it must belong to this user or root and not be writable by others)";
      return EFound::kRefused;
    }
    if (status.st_nlink > 1) {
      error = lead + "refused: it has " + std::to_string(status.st_nlink) +
              " names (a hard link to another file)";
      return EFound::kRefused;
    }
  }
  return EFound::kFound;
}

// A side file ("-wal", "-shm"): never a link, whoever reads.
EFound checkSideFile(const std::string& path, const std::string& name, EDatabaseAccess access,
                     struct stat& status, std::string& error) {
  CFileDescriptor file;
  return openAndCheck(path, name, false, access, file, status, error);
}

}  // namespace

bool checkDatabaseFile(const std::string& path, EDatabaseAccess access, SDatabaseFile& checked,
                       std::string& error) {
  checked = SDatabaseFile{};
  struct stat status {};
  switch (openAndCheck(path, path, access == EDatabaseAccess::kRead, access, checked.file, status,
                       error)) {
    case EFound::kRefused:
      return false;
    case EFound::kMissing:
      if (access == EDatabaseAccess::kRead) {
        error = path + ": cannot open: " + std::strerror(ENOENT);
        return false;
      }
      break;
    case EFound::kFound:
      break;
  }
  // SQLite finds the side files beside the file a link leads to.
  std::string base = path;
  if (access == EDatabaseAccess::kRead) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      base = resolved;
      std::free(resolved);
    }
  }
  struct stat wal {};
  struct stat shm {};
  switch (checkSideFile(path, base + "-wal", access, wal, error)) {
    case EFound::kRefused:
      return false;
    case EFound::kMissing:
      break;
    case EFound::kFound:
      checked.walPresent = true;
      break;
  }
  switch (checkSideFile(path, base + "-shm", access, shm, error)) {
    case EFound::kRefused:
      return false;
    case EFound::kMissing:
      break;
    case EFound::kFound:
      checked.shmPresent = true;
      break;
  }
  if (access == EDatabaseAccess::kWrite || checked.shmPresent) return true;
  // SQLite reads a WAL database through its "-shm" file and makes one when
  // it is missing; where the folder cannot be written it fails with "unable
  // to open database file". Without a "-wal" holding records, the file alone
  // is the whole database and is read as it is.
  const std::string folder = folderOf(base);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return true;
  const int reason = errno;
  if (checked.walPresent && wal.st_size > 0) {
    error = path + ": cannot be read here: " + base +
            "-wal holds records not yet in the database file, and " + base +
            "-shm, which reading them needs, cannot be made in " + folder + " (" +
            std::strerror(reason) + "); copy the three files to a folder that can be written";
    return false;
  }
  checked.readImmutable = true;
  return true;
}

bool stillTheFile(const CFileDescriptor& file, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(file.get(), &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::string immutableUri(const std::string& path) {
  // Everything but unreserved characters and "/" is escaped, so no "?" or
  // "#" in a name is read as a URI part.
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri + "?immutable=1";
}
