// A program started by the end-to-end measurement, with its standard output
// and error sent to a descriptor the caller chose (a log file or a pipe).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class CChildProcess {
 public:
  // Starts argv[0] with the given arguments; outputFd becomes its standard
  // output and error. pid() is -1 when the start failed.
  CChildProcess(const std::vector<std::string>& argv, int outputFd);
  // Kills and reaps a child that is still running, so no run leaves
  // programs behind.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  bool exited() const { return exited_; }
  void signal(int signalNumber) const;
  // Waits for the end of the child; false when it is still running after
  // the timeout.
  bool wait(std::chrono::milliseconds timeout);
  // Waits for the end of the child, however long it takes.
  void wait();
  // Exit status, or 128 + signal number; -1 while running.
  int exitCode() const { return exitCode_; }
  // CPU seconds of the ended child (user + system).
  double cpuSeconds() const;
  // Context switches of the ended child, voluntary + involuntary.
  long contextSwitches() const { return usage_.ru_nvcsw + usage_.ru_nivcsw; }

 private:
  bool reap(int options);

  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  rusage usage_{};
};
