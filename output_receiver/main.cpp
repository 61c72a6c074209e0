// output_receiver: the consumer end of the service's mode-S output queue in an
// emulation run. It takes every result record off the queue as soon as it
// arrives and drops it unread, so that the service's blocking sends never
// wait on a full queue.
//
// It installs no signal handler: SIGTERM (normally from emulation_control)
// ends it at once and leaves the queue name behind for the next run. A failed
// receive is its only way to end by itself, and always a failure.
#include <fcntl.h>
#include <mqueue.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/console_line.h"
#include "common/console_texts.h"
#include "common/exit_status.h"
#include "common/message_queue.h"
#include "common/queue_records.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    printLine("incorrect input parameters");
    printLine("usage:");
    printLine(argv[0]);
    return kExitFailure;
  }
  printLine(kOutputReceiverStartedLine);

  std::string refusal;
  CQueueDescriptor queue(
      openQueue(kOutputQueueS, O_RDONLY | O_CREAT, kOutputMessageSizeS, &refusal));
  if (!queue.valid()) {
    printLine(refusal.empty() ? "Output_receiver: mq_open failed, errno: " + std::to_string(errno)
                              : "Output_receiver: " + refusal);
    return kExitFailure;
  }

  // A receive longer than the record would be refused by the queue itself
  // (EMSGSIZE on a queue made for bigger messages); a shorter one is a
  // foreign record. Both end the run.
  CTirelOutputS record;
  ssize_t received = 0;
  do {
    errno = 0;  // a short record leaves no error of its own: report 0 then
    received = mq_receive(queue.get(), reinterpret_cast<char*>(&record), sizeof record, nullptr);
    // Without handlers, only a stop/continue of the process can interrupt
    // the wait; that is no reason to give up the queue.
  } while (received == static_cast<ssize_t>(sizeof record) || (received < 0 && errno == EINTR));

  printLine("Output_receiver: mq_receive failed, errno: " + std::to_string(errno));
  queue.close();
  mq_unlink(kOutputQueueS);
  return kExitFailure;
}
