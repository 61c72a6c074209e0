// Waits that let a program's signals in, and only they.
//
// A program whose handler only sets a flag checks the flag and then waits. A
// signal that came between the check and the wait would be slept through. So
// the signals stay blocked for the whole run and each wait lets them in
// atomically with the wait itself (ppoll): a signal that came early is
// delivered as the wait starts and ends it at once.
#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <initializer_list>

class CSignalWait {
 public:
  CSignalWait();

  // Blocks the signals for the process from now on; waits let them in.
  // False (errno set) when the mask could not be changed.
  bool blockOutsideWaits(std::initializer_list<int> signals);
  // The mask from before blockOutsideWaits(): the one a started program
  // should begin with.
  const sigset_t &maskBefore() const { return before_; }

  // Waits until a descriptor is ready (> 0), one of the signals has been
  // handled (-1, errno EINTR) or the timeout has passed (0); nullptr waits
  // without limit. Other failures: -1 with errno set.
  int wait(pollfd *descriptors, nfds_t count, const timespec *timeout) const;

  enum class End { Ready, Signal, Deadline, Failed };
  // The same until a point of the steady clock.
  End waitUntil(pollfd *descriptors, nfds_t count,
                std::chrono::steady_clock::time_point deadline) const;

 private:
  sigset_t before_;
  sigset_t inWaits_;
};
