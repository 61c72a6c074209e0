#include "service/input_receiver.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>

#include "common/console_line.h"
#include "common/interrupt_signal.h"

std::int32_t CInputReceiver::prepare(bool modeS) {
  mode = modeS;
  if (!queue.open(modeS ? kInputQueueS : kInputQueueSV, O_RDONLY, kInputMessageSize)) {
    if (!queue.refusal().empty()) {
      printLine("Input_receiver: " + queue.refusal());
    } else {
      printErrorLine("Input_receiver: mq_open failed, error: ", errno);
    }
    return 1;
  }
  printLine("Input_receiver: mq_open success");
  return 0;
}

namespace {

// How long the queue may stay empty before its name is looked at again.
constexpr std::chrono::seconds kIdleCheckInterval{1};

}  // namespace

void CInputReceiver::reopenIfReplaced() {
  if (queue.reopenIfReplaced()) {
    printLine("Input_receiver: queue " + queue.getName() +
              " was removed or replaced: opened again");
    reportedRefusal.clear();
  } else if (!queue.refusal().empty() && queue.refusal() != reportedRefusal) {
    reportedRefusal = queue.refusal();
    printLine("Input_receiver: " + reportedRefusal);
  }
}

std::int32_t CInputReceiver::read_input(CTirelInput& input) {
  // Received apart from input, so a short message leaves no half record.
  CTirelInput incoming;
  ssize_t received = -1;
  QueueOpResult outcome = QueueOpResult::TimedOut;
  while (outcome == QueueOpResult::TimedOut) {
    // A clock read without a system call; the deadline only matters once the
    // queue is empty.
    const auto idleUntil = std::chrono::steady_clock::now() + kIdleCheckInterval;
    outcome = runInterruptibly(
        queue.descriptor(), POLLIN,
        [&] {
          return mq_timedreceive(queue.descriptor(), reinterpret_cast<char*>(&incoming),
                                 sizeof incoming, nullptr, &kNoWait);
        },
        &received, &idleUntil);
    if (outcome == QueueOpResult::TimedOut) reopenIfReplaced();
  }
  if (outcome == QueueOpResult::Interrupted) return 1;
  if (outcome == QueueOpResult::Done && received != static_cast<ssize_t>(sizeof incoming)) {
    errno = EBADMSG;  // a message of the wrong size is not a record
  }
  if (outcome == QueueOpResult::Failed || received != static_cast<ssize_t>(sizeof incoming)) {
    printErrorLine("Input_receiver: mq_receive failed, error: ", errno);
    return 1;
  }
  input = incoming;
  return 0;
}
