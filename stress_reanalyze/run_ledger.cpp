#include "stress_reanalyze/run_ledger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/file_descriptor.h"

namespace {

const std::string kIdentityPrefix = "run ";
const std::string kDonePrefix = "done ";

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
      if (line.rfind(kDonePrefix, 0) == 0) done_.insert(line.substr(kDonePrefix.size()));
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

bool CRunLedger::markDone(const std::string& day, std::string& error) {
  const CFileDescriptor file(::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid() || !writeAll(file.get(), kDonePrefix + day + "\n")) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  done_.insert(day);
  return true;
}
