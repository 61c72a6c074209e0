// The watch loop and shutdown sequence of emulation_control.
//
// Each watched process is held by a process handle taken at start, never by
// its pid number: a process that ended and was reaped may have its pid given
// to an unrelated process at any moment, and a signal sent by number would
// then reach that one. A pid that cannot be held at start counts as gone.
//
// Once a second the watchdog checks whether each watched process is still
// there and redraws one status line. A process is gone when its handle says
// it has ended (an unreaped zombie included) or when the null signal cannot
// be sent to it. As soon as one is gone, or SIGINT arrives, it stops the
// others: SIGTERM, a grace period of up to 10 seconds, then SIGKILL for those
// still there. Finally it drains and removes the service's input queue, so
// the next run starts without stale samples.
//
// The one-second waits also wait on the handles, so an end is seen at once
// rather than at the next tick. The SIGINT handler only sets a flag; SIGINT
// is let in only during those waits, so it is never lost between a check of
// the flag and a wait, and the shutdown runs in the normal flow.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>

#include "common/process_handle.h"
#include "common/signal_wait.h"
#include "emulation_control/command_line.h"

class CEmulationControl {
 public:
  // Takes a handle on each process.
  explicit CEmulationControl(const std::vector<CWatchedProcess>& processes);

  // Installs the SIGINT handler and blocks SIGINT outside the waits.
  // Returns false (errno set) when the handler could not be installed.
  bool installInterruptHandler();

  // Prints one "watching for" line per process.
  void announce(const std::vector<CWatchedProcess>& processes) const;

  // Watches until a process ends or SIGINT arrives, then runs the shutdown
  // sequence. Returns the exit status (always 0).
  int watch();

  // Redraws the status line in place (carriage return, no newline).
  void print_state(unsigned long tick) const;

 private:
  enum ProcessState : int { kRunning = 0, kExited = 1 };

  // Runs the interrupt messages and the shutdown sequence, once per run.
  void handleInterruptOnce();
  void cleanup();
  bool hasExited(int k) const;
  bool allExited() const;
  // Waits until the deadline, a running process ends or SIGINT arrives.
  void waitUntil(std::chrono::steady_clock::time_point deadline) const;

  int number_of_controlled_ps = 0;
  std::array<pid_t, kMaxWatchedProcesses> pids{};
  std::array<int, kMaxWatchedProcesses> pids_state{};
  std::array<CProcessHandle, kMaxWatchedProcesses> handles;
  CSignalWait signalWait_;
  bool interruptHandled_ = false;
};
