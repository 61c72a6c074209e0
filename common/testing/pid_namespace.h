// Test support for tests run by scripts/in_pid_namespace.sh: there the test
// is pid 1 of a private pid namespace, so it stands in for init, and it can
// choose the pid of the next process it starts (to hand a pid that was just
// freed to another process, or to know a program's pid before it runs).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline bool inPrivatePidNamespace() { return getpid() == 1; }

// The next process started in this namespace gets pid, if it is free. Only
// holds while nothing else in the namespace starts a process meanwhile.
inline bool giveNextProcessPid(pid_t pid) {
  const int lastPid = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (lastPid < 0) return false;
  const std::string text = std::to_string(pid - 1);
  const bool written =
      ::write(lastPid, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(lastPid);
  return written;
}

}  // namespace testsupport
