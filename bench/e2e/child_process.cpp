/*
 * Starts a program with posix_spawn and collects its end through reap(), the one place that calls
 * wait4 and so fills the exit state, exit code and resource usage together. Both wait() forms and
 * the destructor go through it, and once a child is reaped no signal or wait reaches its process
 * number again.
 */
#include "child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

CChildProcess::CChildProcess(const std::vector<std::string>& argv, int outputFd) {
  std::vector<char*> arguments;
  for (const std::string& word : argv) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  pid_t pid = -1;
  // The path is used as given, without a PATH search. On failure pid_ stays -1, so the other
  // methods have nothing to act on.
  if (posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), environ) == 0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
}

CChildProcess::~CChildProcess() {
  if (!started() || exited_) return;
  ::kill(pid_, SIGKILL);
  reap(0);
}

void CChildProcess::signal(int signalNumber) const {
  if (started() && !exited_) ::kill(pid_, signalNumber);
}

bool CChildProcess::reap(int options) {
  int status = 0;
  const pid_t done = ::wait4(pid_, &status, options, &usage_);
  if (done != pid_) return false;
  exited_ = true;
  // With WNOHANG a running child gives 0 above, so this is reached only after its end; death by
  // SIGKILL (9) gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool CChildProcess::wait(std::chrono::milliseconds timeout) {
  if (!started()) return true;
  if (exited_) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reap(WNOHANG)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void CChildProcess::wait() {
  if (started() && !exited_) reap(0);
}

double CChildProcess::cpuSeconds() const {
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
}
