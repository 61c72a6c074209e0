// replay_guard: runs the replay program and ends only when the replay has
// ended AND the service has taken every sample from the input queue.
//
//   replay_guard PROGRAM [ARGUMENT...]      e.g. replay_guard input_provider
//   DIR
//
// The watchdog stops the whole run as soon as one watched process ends. If it
// watched the replay program itself, the service would be stopped while up to
// ten samples still wait in the input queue, and the drain would discard them.
// Watching this guard instead makes the run end only after the last sample
// reached the service (which finishes the sample in hand before it stops).
//
// The guard opens the input queue before the replay starts and keeps it open:
// the replay removes the queue name when it ends, and the guard's own
// descriptor is then the only way left to see how many samples still wait.
//
// SIGTERM (the watchdog's shutdown) is passed on to the replay program, so no
// replay is left behind; the guard then ends with status 128 + SIGTERM.
// Otherwise it ends with the replay program's status. SIGINT keeps whatever
// disposition the guard was started with, and so does the replay program.
//
// A guard that cannot pass anything on (SIGKILL, e.g. by the watchdog after
// its grace period, or a crash) takes the replay program with it: the replay
// gets SIGKILL from the kernel when the guard dies, so it is never left
// blocked forever on a queue that nobody reads any more.
#include <fcntl.h>
#include <mqueue.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/signal_wait.h"

namespace {

volatile std::sig_atomic_t g_terminateRequested = 0;

void requestTermination(int) { g_terminateRequested = 1; }

// Exit status in the shell's convention: 128 + signal for a killed child.
int statusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Sleeps a short while; SIGTERM is let in only here and ends the sleep.
void napUnlessTerminated(const CSignalWait& signalWait) {
  const timespec pollInterval{0, 20 * 1000 * 1000};
  signalWait.wait(nullptr, 0, &pollInterval);
}

pid_t startProgram(char** argv, const sigset_t& originalMask) {
  const pid_t guard = getpid();
  const pid_t child = fork();
  if (child != 0) return child;
  // The death signal is only armed from here on: a guard that died before
  // has already handed this child to another parent, so look after arming.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != guard) raise(SIGKILL);
  std::signal(SIGTERM, SIG_DFL);
  sigprocmask(SIG_SETMASK, &originalMask, nullptr);
  execvp(argv[0], argv);
  printErrorLine(std::string("replay_guard: cannot start ") + argv[0] + ": ", errno);
  _exit(kExitExecFailed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printLine("incorrect input parameters");
    printLine("usage:");
    printLine(std::string(argv[0]) + " replay_program [argument...]");
    return kExitFailure;
  }

  std::string failure;
  const CQueueDescriptor inputQueue =
      openQueueOrExplain(kInputQueueS, O_WRONLY | O_CREAT, kInputMessageSize, failure);
  if (!inputQueue.valid()) {
    printLine("replay_guard: " + failure);
    return kExitFailure;
  }

  struct sigaction action {};
  action.sa_handler = requestTermination;
  sigemptyset(&action.sa_mask);
  CSignalWait signalWait;
  if (sigaction(SIGTERM, &action, nullptr) != 0 || !signalWait.blockOutsideWaits({SIGTERM})) {
    printErrorLine("replay_guard: failed to set terminate handler, error: ", errno);
    return kExitFailure;
  }

  const pid_t replay = startProgram(argv + 1, signalWait.maskBefore());
  if (replay < 0) {
    printErrorLine("replay_guard: fork failed, error: ", errno);
    return kExitFailure;
  }

  int waitStatus = 0;
  while (waitpid(replay, &waitStatus, WNOHANG) != replay) {
    if (g_terminateRequested) {
      kill(replay, SIGTERM);
      while (waitpid(replay, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      return 128 + SIGTERM;
    }
    napUnlessTerminated(signalWait);
  }

  // The replay has sent its last sample; wait until the service took them all.
  for (;;) {
    mq_attr attributes{};
    if (mq_getattr(inputQueue.get(), &attributes) != 0 || attributes.mq_curmsgs == 0) break;
    if (g_terminateRequested) return 128 + SIGTERM;
    napUnlessTerminated(signalWait);
  }
  return statusOf(waitStatus);
}
