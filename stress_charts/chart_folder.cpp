/*
 * Opens the charts folder once and then works relative to its descriptor, so later changes to the
 * path leading there do not redirect the pages. open() must succeed before write() can do
 * anything. write() fills a new temporary file, flushes and closes it, and only then renames it
 * over the page; a failure on the way removes the temporary file and leaves the old page.
 */
#include "stress_charts/chart_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/safe_open.h"

namespace {

std::string reason() { return std::strerror(errno); }

// write may take only part of the content or be interrupted by a signal, so it is repeated from
// the first byte not yet written.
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

bool CChartFolder::open(const std::string& outputFolder, std::string& error) {
  CFileDescriptor output = openFolder(outputFolder);
  // A missing output folder is made, as the recorder makes its database; its
  // parent must exist, so a mistyped path ends here rather than in a new tree.
  if (!output.valid() && errno == ENOENT && ::mkdir(outputFolder.c_str(), 0755) == 0) {
    output = openFolder(outputFolder);
  }
  if (!output.valid()) {
    error = "cannot open output folder " + outputFolder + ": " + reason();
    return false;
  }
  path_ = outputFolder + "/charts";
  CFileDescriptor charts = makeFolderAt(output, "charts");
  if (!charts.valid()) {
    // These are the errors of an open that refuses links or wants a folder; their system texts
    // would puzzle a user.
    const bool link = errno == ELOOP || errno == ENOTDIR;
    error = "cannot open " + path_ + ": " +
            (link ? std::string("not a folder (a symbolic link is not followed)") : reason());
    return false;
  }
  folder_ = std::move(charts);
  return true;
}

bool CChartFolder::write(const std::string& name, const std::string& content, std::string& error) {
  const std::string target = path_ + "/" + name;
  if (!folder_.valid()) {
    error = "cannot write " + target + ": charts folder not open";
    return false;
  }
  struct stat existing {};
  // A missing page passes this check, as there is nothing to refuse yet.
  if (::fstatat(folder_.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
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
    descriptor = ::openat(folder_.get(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a taken name is worth another try with the next serial number; other errors would just
    // repeat.
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) {
    error = "cannot write " + target + ": " + reason();
    return false;
  }
  CFileDescriptor file(descriptor);
  // The content is flushed to disk before the rename, so a crash should not leave the page's name
  // on an empty file.
  const bool written = writeAll(file.get(), content) && ::fsync(file.get()) == 0;
  // close may change errno, so the reason for a failed write is saved first.
  const int writeErrno = errno;
  const bool closed = file.close() == 0;
  if (!written || !closed) {
    if (!written) errno = writeErrno;
    error = "cannot write " + target + ": " + reason();
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    return false;
  }
  // rename replaces the name itself: a link planted since the check above
  // is replaced, never written through.
  if (::renameat(folder_.get(), temporary.c_str(), folder_.get(), name.c_str()) != 0) {
    error = "cannot write " + target + ": " + reason();
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    return false;
  }
  return true;
}
