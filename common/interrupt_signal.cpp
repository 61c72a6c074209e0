#include "common/interrupt_signal.h"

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

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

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

// The time left until deadline as a ppoll timeout; false once it has passed.
bool timeLeft(std::chrono::steady_clock::time_point deadline, timespec& left) {
  using namespace std::chrono;
  const auto rest = deadline - steady_clock::now();
  if (rest <= steady_clock::duration::zero()) return false;
  const auto whole = duration_cast<seconds>(rest);
  left.tv_sec = static_cast<time_t>(whole.count());
  left.tv_nsec = static_cast<long>(duration_cast<nanoseconds>(rest - whole).count());
  return true;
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
  // The signal may now land anywhere, also in a module's file writes or a
  // database commit: those go on rather than fail. Waits are not restarted;
  // the wake descriptor ends them.
  action.sa_flags = SA_RESTART;
  sigset_t signals;
  sigemptyset(&signals);
  for (int signalNumber : kInterruptSignals) {
    if (sigaction(signalNumber, &action, nullptr) != 0) return false;
    sigaddset(&signals, signalNumber);
  }
  // A closed pipe on standard output is an error of that write, never a
  // reason to die without the report.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGPIPE, &ignore, nullptr) != 0) return false;
  // A mask inherited from the starting process must not hold them back.
  return sigprocmask(SIG_UNBLOCK, &signals, nullptr) == 0;
}

bool interruptRequested() { return g_InterruptSignal != 0; }

int requestedInterruptSignal() { return g_InterruptSignal; }

QueueOpResult runInterruptibly(mqd_t descriptor, short events,
                               const std::function<ssize_t()>& attempt, ssize_t* result,
                               const std::chrono::steady_clock::time_point* deadline) {
  for (;;) {
    if (g_InterruptSignal != 0) return QueueOpResult::Interrupted;
    const ssize_t done = attempt();
    if (done >= 0) {
      *result = done;
      return QueueOpResult::Done;
    }
    if (errno == EINTR) continue;
    if (errno != ETIMEDOUT) return QueueOpResult::Failed;
    timespec left{};
    if (deadline != nullptr && !timeLeft(*deadline, left)) return QueueOpResult::TimedOut;
    // On Linux a queue descriptor is a file descriptor and can be polled. A
    // signal that came since the check above has made the wake descriptor
    // readable, so the wait ends at once.
    pollfd ready[2] = {{descriptor, events, 0}, {g_WakeDescriptor, POLLIN, 0}};
    if (::ppoll(ready, 2, deadline != nullptr ? &left : nullptr, nullptr) < 0 && errno != EINTR) {
      return QueueOpResult::Failed;
    }
  }
}
