// Owner of one process file descriptor (move-only): a handle on one process
// that stays bound to it after it ends, so a signal sent through it can never
// reach another process that was later given the same pid.
#pragma once

#include <sys/types.h>

#include "common/file_descriptor.h"

class CProcessHandle {
 public:
  CProcessHandle() = default;
  // Takes a handle on the process with this pid; invalid (errno set) when
  // there is none, e.g. it has already ended and been reaped.
  explicit CProcessHandle(pid_t pid);

  // The descriptor to poll: it becomes readable when the process has ended,
  // whether or not its parent has reaped it yet.
  int get() const { return descriptor_.get(); }
  bool valid() const { return descriptor_.valid(); }
  int release() { return descriptor_.release(); }
  void close() { descriptor_.close(); }

  // True once the process has ended (a zombie counts); also for an invalid
  // handle, which stands for a process that could not be held.
  bool hasEnded() const;
  // Sends the signal (0 only checks that it may be sent); false with errno
  // set when it was not sent, always for an invalid handle.
  bool signal(int signalNumber) const;

 private:
  CFileDescriptor descriptor_;
};
