#include "stress_reanalyze/worker_pool.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "common/exit_status.h"
#include "stress_reanalyze/worker_entry.h"

namespace {

// Waits for the process to end and reaps it; its wait status, and in *usage
// (when given) what it used.
int reapProcess(pid_t pid, rusage* usage) {
  int status = 0;
  while (::wait4(pid, &status, 0, usage) < 0 && errno == EINTR) {
  }
  return status;
}

// Starts the program again as the worker of one day: the child runs
// nothing of the run but what it takes to exec, and the run's descriptors
// (the database's among them) close on exec. The pid, or -1 with error.
pid_t startWorker(const std::string& stageFolder, std::string& error) {
  // Everything the child needs is made before the fork.
  std::string program = "stress_reanalyze";
  std::string argument = kDayWorkerArgument;
  std::string folder = stageFolder;
  char* const argv[] = {program.data(), argument.data(), folder.data(), nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A worker dies with the run, and on a terminal's Ctrl-C with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(kExitFailure);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv("/proc/self/exe", argv);
    ::_exit(kExitFailure);
  }
  if (pid < 0) error = std::string("cannot start a worker: ") + std::strerror(errno);
  return pid;
}

}  // namespace

bool CWorkerPool::start(std::size_t job, const SDayJob& dayJob, const std::string& stageFolder,
                        std::string& error) {
  if (!writeDayJob(SDayStage{stageFolder}, dayJob, error)) return false;
  const pid_t pid = startWorker(stageFolder, error);
  if (pid < 0) return false;
  SWorker worker;
  worker.job = job;
  worker.pid = pid;
  worker.handle = CProcessHandle(pid);
  if (!worker.handle.valid()) {
    // Without a process descriptor the run could not see the worker end.
    error = std::string("its worker cannot be watched (no process descriptor: ") +
            std::strerror(errno) + ")";
    ::kill(pid, SIGKILL);
    reapProcess(pid, nullptr);
    return false;
  }
  workers_.push_back(std::move(worker));
  return true;
}

SWorkerEnd CWorkerPool::collect(const SWorker& worker) {
  rusage usage{};
  const int status = reapProcess(worker.pid, &usage);
  peakMemoryKb_ = std::max(peakMemoryKb_, usage.ru_maxrss);
  return {worker.job, WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess};
}

std::vector<SWorkerEnd> CWorkerPool::reap(int timeoutMs) {
  std::vector<SWorkerEnd> ended;
  if (workers_.empty()) return ended;
  std::vector<pollfd> waits;
  for (const SWorker& worker : workers_) waits.push_back({worker.handle.get(), POLLIN, 0});
  if (::poll(waits.data(), waits.size(), timeoutMs) <= 0) return ended;
  std::vector<SWorker> running;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (waits[i].revents != 0) {
      ended.push_back(collect(workers_[i]));
    } else {
      running.push_back(std::move(workers_[i]));
    }
  }
  workers_ = std::move(running);
  return ended;
}

std::vector<std::size_t> CWorkerPool::stopAll() {
  std::vector<std::size_t> jobs;
  for (SWorker& worker : workers_) {
    worker.handle.signal(SIGKILL);
    reapProcess(worker.pid, nullptr);
    jobs.push_back(worker.job);
  }
  workers_.clear();
  return jobs;
}
