/*
 * Keeps a text file with one identity line, then one line per finished day, so that a later run
 * can tell which days it may skip. open() must come first, since it sets the path and identity the
 * others use; begin() then creates or truncates the file unless open() found a matching one, and
 * markDone() appends to it. The match rests on the string from runIdentity(), which joins the
 * arguments with digests of the recorded files' metadata and of the program's bytes.
 */
#include "stress_reanalyze/run_ledger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/file_descriptor.h"

namespace {

const std::string kIdentityPrefix = "run ";
const std::string kDonePrefix = "done ";

// A write may take only part of the text or be interrupted by a signal, so the loop goes on from
// what was written. True means that fsync succeeded too.
bool writeAll(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t now = ::write(descriptor, text.data() + written, text.size() - written);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    written += static_cast<std::size_t>(now);
  }
  return ::fsync(descriptor) == 0;
}

}  // namespace

void CRunLedger::open(const std::string& outDir, const std::string& identity, bool mayResume) {
  path_ = outDir + "/reanalyze.ledger";
  identity_ = identity;
  done_.clear();
  resumed_ = false;
  if (!mayResume) return;
  std::ifstream in(path_);
  std::string line;
  if (in && std::getline(in, line) && line == kIdentityPrefix + identity) {
    resumed_ = true;
    while (std::getline(in, line)) {
      if (line.rfind(kDonePrefix, 0) != 0) continue;
      std::istringstream fields(line.substr(kDonePrefix.size()));
      std::string day;
      std::int64_t samples = -1;
      fields >> day >> samples;
      // A line such as "done 2024-03-08" without a count still marks the day as finished, with -1
      // for its samples.
      done_[day] = fields.fail() ? -1 : samples;
    }
  }
}

bool CRunLedger::begin(std::string& error) {
  if (resumed_) return true;
  const CFileDescriptor file(
      ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640));
  if (!file.valid() || !writeAll(file.get(), kIdentityPrefix + identity_ + "\n")) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CRunLedger::markDone(const std::string& day, std::int64_t samples, std::string& error) {
  // Without O_CREAT this fails unless the file exists, so begin() has to succeed first; O_NOFOLLOW
  // refuses a path whose last part is a symbolic link.
  const CFileDescriptor file(::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid() ||
      !writeAll(file.get(), kDonePrefix + day + " " + std::to_string(samples) + "\n")) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  done_[day] = samples;
  return true;
}

std::int64_t CRunLedger::doneSamples(const std::string& day) const {
  const auto found = done_.find(day);
  return found == done_.end() ? -1 : found->second;
}

namespace {

// FNV-1a, 64 bits: a change of any byte changes the identity.
class CDigest {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      value_ = (value_ ^ bytes[i]) * 1099511628211ULL;
    }
  }
  // The terminating zero is hashed too, so that "ab" then "c" differs from "a" then "bc".
  void add(const std::string& text) { add(text.data(), text.size() + 1); }
  void add(std::int64_t number) { add(&number, sizeof number); }
  std::string hex() const {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  std::uint64_t value_ = 14695981039346656037ULL;
};

void addFile(CDigest& digest, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Only the name after the last slash counts, so the folder does not enter this digest.
  digest.add(slash == std::string::npos ? path : path.substr(slash + 1));
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    digest.add(std::int64_t{-1});
    return;
  }
  digest.add(static_cast<std::int64_t>(status.st_size));
  digest.add(static_cast<std::int64_t>(status.st_mtim.tv_sec));
  digest.add(static_cast<std::int64_t>(status.st_mtim.tv_nsec));
}

std::string programDigest() {
  CDigest digest;
  std::ifstream program("/proc/self/exe", std::ios::binary);
  std::vector<char> buffer(1 << 16);
  while (program) {
    program.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last block is usually short: read() then sets the fail state, gcount() still gives its
    // bytes, and the loop ends.
    digest.add(buffer.data(), static_cast<std::size_t>(program.gcount()));
  }
  return digest.hex();
}

}  // namespace

std::string runIdentity(const std::string& recording, const std::string& zone,
                        const std::string& days, const std::vector<SRecordedFile>& files) {
  CDigest recorded;
  for (const SRecordedFile& file : files) {
    addFile(recorded, file.pathM);
    addFile(recorded, file.pathT);
  }
  return recording + " tz=" + zone + " days=" + days + " files=" + std::to_string(files.size()) +
         ":" + recorded.hex() + " program=" + programDigest();
}
