#include "common/interrupt_signal.h"

#include <signal.h>

#include <cerrno>

#include "common/signal_wait.h"

namespace {

volatile sig_atomic_t g_InterruptSignal = 0;

CSignalWait g_signalWait;

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

const timespec kNoWait{0, 0};

extern "C" void handle_interrupt(int signal) { g_InterruptSignal = signal; }

bool installInterruptHandler() {
  if (!g_signalWait.blockOutsideWaits({SIGINT, SIGTERM})) return false;
  struct sigaction action {};
  action.sa_handler = handle_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool interruptRequested() {
  if (g_InterruptSignal != 0) return true;
  const sigset_t signals = interruptSignals();
  sigset_t pending;
  if (sigpending(&pending) == 0 &&
      (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1)) {
    // Unblocking delivers the pending signal to the handler right here.
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
  }
  return g_InterruptSignal != 0;
}

QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result,
                               const std::chrono::steady_clock::time_point* deadline) {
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
    pollfd ready{descriptor, events, 0};
    if (deadline == nullptr) {
      if (g_signalWait.wait(&ready, 1, nullptr) < 0 && errno != EINTR) {
        return QueueOpResult::Failed;
      }
      continue;
    }
    switch (g_signalWait.waitUntil(&ready, 1, *deadline)) {
      case CSignalWait::End::Deadline:
        return QueueOpResult::TimedOut;
      case CSignalWait::End::Failed:
        return QueueOpResult::Failed;
      case CSignalWait::End::Ready:
      case CSignalWait::End::Signal:
        break;
    }
  }
}
