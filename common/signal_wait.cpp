/*
 * Holds the signal mask found before blocking and a copy that lets the chosen signals through,
 * which ppoll installs for the length of each wait. blockOutsideWaits() has to succeed before the
 * first wait. Until then the copy is empty and holds back no signal.
 */
#include "common/signal_wait.h"

#include <cerrno>

CSignalWait::CSignalWait() {
  sigemptyset(&before_);
  sigemptyset(&inWaits_);
}

bool CSignalWait::blockOutsideWaits(std::initializer_list<int> signals) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signalNumber : signals) sigaddset(&blocked, signalNumber);
  if (sigprocmask(SIG_BLOCK, &blocked, &before_) != 0) return false;
  inWaits_ = before_;
  // Taken out even if they were already blocked on entry, so a wait can still let them in.
  for (int signalNumber : signals) sigdelset(&inWaits_, signalNumber);
  return true;
}

int CSignalWait::wait(pollfd *descriptors, nfds_t count, const timespec *timeout) const {
  return ppoll(descriptors, count, timeout, &inWaits_);
}

CSignalWait::End CSignalWait::waitUntil(pollfd *descriptors, nfds_t count,
                                        std::chrono::steady_clock::time_point deadline) const {
  using namespace std::chrono;
  // Looped, since a timeout may end a moment before the deadline.
  for (;;) {
    const auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return End::Deadline;
    // tv_nsec must stay below one second: 2.5 s left becomes 2 s and 500000000 ns.
    const auto whole = duration_cast<seconds>(left);
    const timespec timeout{static_cast<time_t>(whole.count()),
                           static_cast<long>(duration_cast<nanoseconds>(left - whole).count())};
    const int ready = wait(descriptors, count, &timeout);
    if (ready > 0) return End::Ready;
    if (ready < 0) return errno == EINTR ? End::Signal : End::Failed;
  }
}
