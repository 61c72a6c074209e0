// What /proc tells about a running program: its memory and whether it is
// waiting in a system call (Linux only).
#pragma once

#include <sys/types.h>

struct CMemoryFigures {
  long residentKb = -1;      // VmRSS
  long peakResidentKb = -1;  // VmHWM
};

CMemoryFigures readMemory(pid_t pid);

// User + system CPU seconds the program has used so far, -1 when unknown.
double readCpuSeconds(pid_t pid);

// Context switches of the program so far (voluntary + involuntary), -1 when
// unknown: unchanged between two looks means it did not run in between.
long readContextSwitches(pid_t pid);

// True when the program is blocked in a system call (not running), as it is
// while it waits on an empty queue.
bool isBlockedInSystemCall(pid_t pid);
