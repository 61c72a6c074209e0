#include "interrupt_signal.h"

#include <signal.h>

#include <cerrno>

namespace {

volatile sig_atomic_t g_InterruptSignal = 0;

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A closed terminal must not cost the day's report either.
  sigaddset(&set, SIGHUP);
  return set;
}

// The process mask with the interrupt signals open, for waits.
sigset_t waitMask() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  sigdelset(&mask, SIGINT);
  sigdelset(&mask, SIGTERM);
  sigdelset(&mask, SIGHUP);
  return mask;
}

}  // namespace

const timespec kNoWait{0, 0};

extern "C" void handle_interrupt(int signal) { g_InterruptSignal = signal; }

bool installInterruptHandler() {
  const sigset_t signals = interruptSignals();
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
  struct sigaction action {};
  action.sa_handler = handle_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0 ||
      sigaction(SIGHUP, &action, nullptr) != 0) {
    return false;
  }
  // A closed pipe on standard output is an error of that write, never a
  // reason to die without the report.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

bool interruptRequested() {
  if (g_InterruptSignal != 0) return true;
  const sigset_t signals = interruptSignals();
  sigset_t pending;
  if (sigpending(&pending) == 0 &&
      (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
       sigismember(&pending, SIGHUP) == 1)) {
    // Unblocking delivers the pending signal to the handler right here.
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
  }
  return g_InterruptSignal != 0;
}

QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result,
                               const timespec* idleTimeout) {
  for (;;) {
    // Only the flag, no system call: a signal still pending here is let
    // through by the wait below, or by the sample loop's own check after the
    // next record. Every record passes here twice, so this stays cheap.
    if (g_InterruptSignal != 0) return QueueOpResult::Interrupted;
    const ssize_t done = attempt();
    if (done >= 0) {
      *result = done;
      return QueueOpResult::Done;
    }
    if (errno == EINTR) continue;
    if (errno != ETIMEDOUT) return QueueOpResult::Failed;
    // On Linux a queue descriptor is a file descriptor and can be polled.
    // The process mask does not change after start-up, so it is read once.
    static const sigset_t mask = waitMask();
    pollfd ready{descriptor, events, 0};
    const int woken = ppoll(&ready, 1, idleTimeout, &mask);
    if (woken < 0 && errno != EINTR) return QueueOpResult::Failed;
    if (woken == 0) return QueueOpResult::Idle;
  }
}
