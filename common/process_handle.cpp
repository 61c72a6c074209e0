#include "common/process_handle.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Through syscall(): the C library's wrappers are missing from older
// versions, and the 2.36 header declares them without C linkage for C++.
int openProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int sendSignalThrough(int descriptor, int signalNumber) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, descriptor, signalNumber, nullptr, 0u));
}

}  // namespace

CProcessHandle::CProcessHandle(pid_t pid) {
  // Never 0 or negative: those would name the caller or a process group.
  if (pid <= 0) {
    errno = EINVAL;
    return;
  }
  descriptor_ = CFileDescriptor(openProcessDescriptor(pid));
}

bool CProcessHandle::hasEnded() const {
  if (!valid()) return true;
  pollfd ended{get(), POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&ended, 1, 0)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

bool CProcessHandle::signal(int signalNumber) const {
  if (!valid()) {
    errno = ESRCH;
    return false;
  }
  return sendSignalThrough(get(), signalNumber) == 0;
}
