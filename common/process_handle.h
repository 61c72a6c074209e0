// Owner of one process file descriptor (move-only): a handle on one process
// that stays bound to it after it ends, so a signal sent through it can never
// reach another process that was later given the same pid.
#pragma once

#include <sys/types.h>

#include <utility>

class CProcessHandle {
 public:
  CProcessHandle() = default;
  // Takes a handle on the process with this pid; invalid (errno set) when
  // there is none, e.g. it has already ended and been reaped.
  explicit CProcessHandle(pid_t pid);
  CProcessHandle(CProcessHandle &&other) noexcept : descriptor_(other.release()) {}
  CProcessHandle &operator=(CProcessHandle &&other) noexcept {
    if (this != &other) {
      close();
      descriptor_ = other.release();
    }
    return *this;
  }
  CProcessHandle(const CProcessHandle &) = delete;
  CProcessHandle &operator=(const CProcessHandle &) = delete;
  ~CProcessHandle() { close(); }

  // The descriptor to poll: it becomes readable when the process has ended,
  // whether or not its parent has reaped it yet.
  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  int release() { return std::exchange(descriptor_, -1); }
  void close();

  // True once the process has ended (a zombie counts); also for an invalid
  // handle, which stands for a process that could not be held.
  bool hasEnded() const;
  // Sends the signal (0 only checks that it may be sent); false with errno
  // set when it was not sent, always for an invalid handle.
  bool signal(int signalNumber) const;

 private:
  int descriptor_ = -1;
};
