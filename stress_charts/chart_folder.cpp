#include "stress_charts/chart_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string reason() { return std::strerror(errno); }

// Closes a descriptor on every way out of a scope.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~ScopedDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int get() const { return descriptor_; }
  // Closes now, reporting a failed close (a late write error on some file
  // systems).
  bool close() {
    const int descriptor = std::exchange(descriptor_, -1);
    return ::close(descriptor) == 0;
  }

 private:
  int descriptor_;
};

bool writeAll(int descriptor, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t written = ::write(descriptor, content.data() + done, content.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

CChartFolder::~CChartFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

CChartFolder::CChartFolder(CChartFolder&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

CChartFolder& CChartFolder::operator=(CChartFolder&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool CChartFolder::open(const std::string& outputFolder, std::string& error) {
  const int output = ::open(outputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (output < 0) {
    error = "cannot open output folder " + outputFolder + ": " + reason();
    return false;
  }
  ScopedDescriptor outputOwner(output);
  path_ = outputFolder + "/charts";
  if (::mkdirat(output, "charts", 0755) != 0 && errno != EEXIST) {
    error = "cannot make " + path_ + ": " + reason();
    return false;
  }
  const int charts = ::openat(output, "charts", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (charts < 0) {
    const bool link = errno == ELOOP || errno == ENOTDIR;
    error = "cannot open " + path_ + ": " +
            (link ? std::string("not a folder (a symbolic link is not followed)") : reason());
    return false;
  }
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = charts;
  return true;
}

bool CChartFolder::write(const std::string& name, const std::string& content, std::string& error) {
  const std::string target = path_ + "/" + name;
  if (descriptor_ < 0) {
    error = "cannot write " + target + ": charts folder not open";
    return false;
  }
  struct stat existing {};
  if (::fstatat(descriptor_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(existing.st_mode)) {
    error = "refusing to write " + target + ": " +
            (S_ISLNK(existing.st_mode) ? "it is a symbolic link" : "it is not a regular file");
    return false;
  }
  // A name no one else uses: O_EXCL fails on anything already there, links
  // included.
  static unsigned serial = 0;
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary =
        "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp";
    descriptor = ::openat(descriptor_, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    error = "cannot write " + target + ": " + reason();
    return false;
  }
  ScopedDescriptor file(descriptor);
  const bool written = writeAll(file.get(), content) && ::fsync(file.get()) == 0;
  const int writeErrno = errno;
  const bool closed = file.close();
  if (!written || !closed) {
    if (!written) errno = writeErrno;
    error = "cannot write " + target + ": " + reason();
    ::unlinkat(descriptor_, temporary.c_str(), 0);
    return false;
  }
  // rename replaces the name itself: a link planted since the check above
  // is replaced, never written through.
  if (::renameat(descriptor_, temporary.c_str(), descriptor_, name.c_str()) != 0) {
    error = "cannot write " + target + ": " + reason();
    ::unlinkat(descriptor_, temporary.c_str(), 0);
    return false;
  }
  return true;
}
