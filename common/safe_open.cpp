#include "common/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool isDirExist(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makePath(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  switch (errno) {
    case ENOENT: {
      const std::size_t slash = path.rfind('/');
      if (slash == std::string::npos) return false;
      if (!makePath(path.substr(0, slash))) return false;
      return ::mkdir(path.c_str(), 0755) == 0;
    }
    case EEXIST:
      return isDirExist(path);
    default:
      return false;
  }
}

CFileDescriptor openFolder(const std::string& path) {
  return CFileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

CFileDescriptor makeFolderAt(const CFileDescriptor& parent, const std::string& name, mode_t mode) {
  if (::mkdirat(parent.get(), name.c_str(), mode) != 0 && errno != EEXIST) {
    return CFileDescriptor();
  }
  return CFileDescriptor(
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

namespace {

// Reads the opened file's status; false with errno set (EINVAL for anything
// but a regular file) when it must not be used.
bool isRegularFile(const CFileDescriptor& file, struct stat& status) {
  if (::fstat(file.get(), &status) != 0) return false;
  if (S_ISREG(status.st_mode)) return true;
  errno = EINVAL;
  return false;
}

}  // namespace

CFileDescriptor openFileForWritingAt(const CFileDescriptor& parent, const std::string& name,
                                     bool truncate) {
  // Not truncated by the open itself: only after the checks below. Non
  // blocking, so a planted FIFO cannot hold the program in the open.
  CFileDescriptor file(::openat(parent.get(), name.c_str(),
                                O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                0666));
  if (!file.valid()) return file;
  struct stat status {};
  if (!isRegularFile(file, status)) return CFileDescriptor();
  if (status.st_nlink > 1) {
    errno = EMLINK;
    return CFileDescriptor();
  }
  if (truncate && ::ftruncate(file.get(), 0) != 0) return CFileDescriptor();
  return file;
}

namespace {

// The process's own name of an open file: it reaches the very file opened,
// whatever has become of its path since.
std::string selfPath(const CFileDescriptor& file) {
  return "/proc/self/fd/" + std::to_string(file.get());
}

template <typename Stream>
bool openedOrReason(const Stream& stream) {
  if (stream.is_open()) return true;
  if (errno == 0) errno = EIO;  // the library may not say why
  return false;
}

}  // namespace

bool openStreamOn(std::ofstream& stream, const CFileDescriptor& file,
                  std::ios_base::openmode extraMode) {
  errno = 0;
  stream.open(selfPath(file), std::ios_base::out | std::ios_base::app | extraMode);
  return openedOrReason(stream);
}

CFileDescriptor openRegularFile(const std::string& path) {
  CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return file;
  struct stat status {};
  if (!isRegularFile(file, status)) return CFileDescriptor();
  return file;
}

bool openStreamOn(std::ifstream& stream, const CFileDescriptor& file) {
  errno = 0;
  stream.open(selfPath(file), std::ios_base::in | std::ios_base::binary);
  return openedOrReason(stream);
}

bool stillNamed(const CFileDescriptor& file) {
  struct stat status {};
  return ::fstat(file.get(), &status) != 0 || status.st_nlink > 0;
}
