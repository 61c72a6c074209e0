// The watch loop and shutdown sequence of emulation_control.
//
// Once a second the watchdog checks (null signal) whether each watched
// process is still alive and redraws one status line. As soon as one of them
// is gone, or SIGINT arrives, it stops the others: SIGTERM, a grace period of
// up to 10 seconds, then SIGKILL for those still there. Finally it drains and
// removes the service's input queue, so the next run starts without stale
// samples.
//
// The SIGINT handler only sets a flag. SIGINT is blocked outside the one-second
// sleeps, which unblock it atomically, so an interrupt is never lost between a
// check of the flag and the sleep; the shutdown then runs in the normal flow.
#pragma once

#include <sys/types.h>

#include <array>

#include "command_line.h"

class CEmulationControl {
 public:
  explicit CEmulationControl(const std::vector<CWatchedProcess>& processes);

  // Installs the SIGINT handler and blocks SIGINT outside the sleeps.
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
  bool allExited() const;
  // Sleeps one second or until SIGINT arrives, whichever is first.
  void sleepOneSecond() const;

  int number_of_controlled_ps = 0;
  std::array<pid_t, kMaxWatchedProcesses> pids{};
  std::array<int, kMaxWatchedProcesses> pids_state{};
  bool interruptHandled_ = false;
};
