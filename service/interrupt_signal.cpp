#include "interrupt_signal.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

volatile sig_atomic_t g_InterruptSignal = 0;
// The handler writes to it, so that a wait that begins just after the
// signal came still ends: it stays readable from then on. -1 until the
// handler is installed.
volatile sig_atomic_t g_WakeDescriptor = -1;

// Owns the wake descriptor for the life of the process.
class CWakeDescriptor {
 public:
  CWakeDescriptor() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CWakeDescriptor() {
    g_WakeDescriptor = -1;
    if (fd_ >= 0) ::close(fd_);
  }
  CWakeDescriptor(const CWakeDescriptor&) = delete;
  CWakeDescriptor& operator=(const CWakeDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

const timespec kNoWait{0, 0};

extern "C" void handle_interrupt(int signal) {
  g_InterruptSignal = signal;
  const int savedErrno = errno;
  const std::uint64_t one = 1;
  if (g_WakeDescriptor >= 0) (void)!::write(g_WakeDescriptor, &one, sizeof one);
  errno = savedErrno;
}

bool installInterruptHandler() {
  static CWakeDescriptor wake;
  if (wake.get() < 0) return false;
  g_WakeDescriptor = wake.get();
  struct sigaction action {};
  action.sa_handler = handle_interrupt;
  sigemptyset(&action.sa_mask);
  // The signal may now land anywhere, also in a module's file writes:
  // those go on rather than fail. Waits are not restarted; the wake
  // descriptor ends them.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
    return false;
  }
  // A mask inherited from the starting process must not hold them back.
  const sigset_t signals = interruptSignals();
  return sigprocmask(SIG_UNBLOCK, &signals, nullptr) == 0;
}

bool interruptRequested() { return g_InterruptSignal != 0; }

QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result) {
  for (;;) {
    if (g_InterruptSignal != 0) return QueueOpResult::Interrupted;
    const ssize_t done = attempt();
    if (done >= 0) {
      *result = done;
      return QueueOpResult::Done;
    }
    if (errno == EINTR) continue;
    if (errno != ETIMEDOUT) return QueueOpResult::Failed;
    // On Linux a queue descriptor is a file descriptor and can be polled.
    // A signal that came since the check above has made the wake
    // descriptor readable, so the wait ends at once.
    pollfd ready[2] = {{descriptor, events, 0}, {g_WakeDescriptor, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0 && errno != EINTR) return QueueOpResult::Failed;
  }
}
