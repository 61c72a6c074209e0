// Command line of emulation_control: pairs of process id and name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// At most this many processes are watched (the replay, the service and the
// output receiver of one run).
inline constexpr int kMaxWatchedProcesses = 3;

struct CWatchedProcess {
  pid_t pid;
  std::string name;  // used only in messages
};

struct CControlCommandLine {
  std::vector<CWatchedProcess> processes;  // in command-line order
  std::string error;                       // empty when the line was accepted
};

// Reads the words after the program name as (pid, name) pairs; an unpaired
// last word is ignored. A pid word must be a positive decimal number that
// fits a process id: 0 and negative ids address whole process groups, so a
// line holding one is refused before anything could be signalled. So is a
// line naming init (pid 1) or ownPid, the watchdog itself: stopping the run
// would stop the machine, or end the watchdog before it drained the queue.
CControlCommandLine parseControlCommandLine(int argc, const char *const *argv, pid_t ownPid);
