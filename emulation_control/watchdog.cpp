/*
 * Polls a small set of processes by handle and, once one ends or SIGINT sets a flag, stops the
 * rest and empties the input queue. The handles, pids and recorded states are parallel arrays
 * sharing one index. The interrupt handler must be installed before watch() starts, which loops
 * over check, redraw and wait. Both ways out of that loop lead to cleanup(), and an interrupt
 * during cleanup() can enter it a second time.
 */
#include "emulation_control/watchdog.h"

#include <fcntl.h>
#include <mqueue.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "common/console_line.h"
#include "common/console_texts.h"
#include "common/exit_status.h"
#include "common/message_queue.h"
#include "common/queue_records.h"

namespace {

// Never cleared, so after the first SIGINT interrupted() stays true for the rest of the run.
volatile std::sig_atomic_t interrupt_received = 0;

constexpr auto kTick = std::chrono::seconds(1);
constexpr auto kGracePeriod = std::chrono::seconds(10);

void handle_interrupt(int) { interrupt_received = 1; }

bool interrupted() { return interrupt_received != 0; }

// Takes every sample the service did not get to, then removes the queue name,
// whether or not the queue could be opened. A missing queue is no error; a
// queue another user planted under the name is not read, only named.
void drainInputQueue() {
  std::string refusal;
  // Without O_CREAT a missing queue is not created here, and O_NONBLOCK makes the receive on an
  // empty queue fail, which ends the loop below instead of hanging.
  CQueueDescriptor queue(
      openQueue(kInputQueueS, O_RDONLY | O_NONBLOCK, kInputMessageSize, &refusal));
  if (!refusal.empty()) printLine("emulation_control: " + refusal);
  if (queue.valid()) {
    char buffer[kInputMessageSize];
    while (mq_receive(queue.get(), buffer, sizeof buffer, nullptr) >= 0) {
    }
  }
  queue.close();
  // Unlinking removes only the name; a process with the queue still open would keep seeing its
  // messages, hence the draining first.
  mq_unlink(kInputQueueS);
}

}  // namespace

// The arrays are fixed, so the list may hold at most kMaxWatchedProcesses entries.
CEmulationControl::CEmulationControl(const std::vector<CWatchedProcess>& processes) {
  number_of_controlled_ps = static_cast<int>(processes.size());
  for (int k = 0; k < number_of_controlled_ps; ++k) {
    pids[k] = processes[k].pid;
    pids_state[k] = kRunning;
    handles[k] = CProcessHandle(pids[k]);
  }
}

bool CEmulationControl::installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = handle_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  if (sigaction(SIGINT, &action, nullptr) != 0) return false;
  return signalWait_.blockOutsideWaits({SIGINT});
}

void CEmulationControl::announce(const std::vector<CWatchedProcess>& processes) const {
  for (const auto& process : processes) {
    printLine("watching for proccess " + process.name + " with pid " + std::to_string(process.pid));
  }
}

void CEmulationControl::print_state(unsigned long tick) const {
  std::string line = "\r";
  for (int k = 0; k < number_of_controlled_ps; ++k) {
    line += "[ " + std::to_string(pids[k]) + " : " + (pids_state[k] == kExited ? "exited" : "ok") +
            " ] ";
  }
  line += "[ time : " + std::to_string(tick) + " ]";
  printText(line);
}

// A tick counts passes, not seconds: if a process ends 0.3 s into the first wait, the wait returns
// early and the next pass reports it as time 1.
int CEmulationControl::watch() {
  for (unsigned long tick = 0;; ++tick) {
    if (interrupted()) break;
    for (int k = 0; k < number_of_controlled_ps && !interrupted(); ++k) {
      if (hasExited(k) && !interrupted()) {
        pids_state[k] = kExited;
        print_state(tick);
        printText("\n\n");
        printLine("proccess " + std::to_string(pids[k]) + " has exited");
        printLine(
            "shutting down the rest of processes and finishing "
            "emulation, please wait");
        cleanup();
        return kExitSuccess;
      }
    }
    if (interrupted()) break;
    print_state(tick);
    waitUntil(std::chrono::steady_clock::now() + kTick);
  }
  handleInterruptOnce();
  return kExitSuccess;
}

void CEmulationControl::handleInterruptOnce() {
  // Set before cleanup() runs, because cleanup() calls back here while the interrupt flag is still
  // up; the second call then returns at once.
  if (interruptHandled_) return;
  interruptHandled_ = true;
  printText("\n\n");
  printLine("interrupt received");
  printLine("shutting down the all processes and finishing emulation, please wait");
  cleanup();
}

void CEmulationControl::cleanup() {
  for (int k = 0; k < number_of_controlled_ps; ++k) {
    if (pids_state[k] != kExited) handles[k].signal(SIGTERM);
  }
  // One fixed deadline, so early wake-ups do not extend it. A nested run sets its own: SIGINT at 4
  // s can hold the shutdown until about 14 s.
  const auto graceEnd = std::chrono::steady_clock::now() + kGracePeriod;
  for (;;) {
    for (int k = 0; k < number_of_controlled_ps; ++k) {
      if (pids_state[k] != kExited && hasExited(k)) pids_state[k] = kExited;
    }
    if (allExited() || std::chrono::steady_clock::now() >= graceEnd) break;
    waitUntil(graceEnd);
    // Ctrl-C while a shutdown is already under way runs a second, nested
    // sequence that skips whatever has exited meanwhile.
    if (interrupted()) handleInterruptOnce();
  }
  for (int k = 0; k < number_of_controlled_ps; ++k) {
    if (pids_state[k] == kExited) continue;
    printLine("process with pid " + std::to_string(pids[k]) + kWatchdogForcedQuitText);
    handles[k].signal(SIGKILL);
  }
  // Comes last because a replay still running could refill the queue.
  drainInputQueue();
}

// Any failure of the null signal counts as gone, also for a process we may
// not signal.
bool CEmulationControl::hasExited(int k) const {
  // The handle is asked first since a zombie still accepts the null signal.
  return handles[k].hasEnded() || !handles[k].signal(0);
}

// Reads only the recorded states, so callers must refresh them with hasExited() first.
bool CEmulationControl::allExited() const {
  for (int k = 0; k < number_of_controlled_ps; ++k) {
    if (pids_state[k] != kExited) return false;
  }
  return true;
}

void CEmulationControl::waitUntil(std::chrono::steady_clock::time_point deadline) const {
  // Only the processes still running: an ended one stays readable.
  std::array<pollfd, kMaxWatchedProcesses> running{};
  // Entries are packed from the front: with the middle one of three exited, slots 0 and 1 hold
  // processes 0 and 2.
  nfds_t count = 0;
  for (int k = 0; k < number_of_controlled_ps; ++k) {
    if (pids_state[k] != kExited && handles[k].valid())
      running[count++] = {handles[k].get(), POLLIN, 0};
  }
  signalWait_.waitUntil(running.data(), count, deadline);
}
