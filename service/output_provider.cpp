/*
 * Opens the output queue for one of two record layouts and sends each result as a single message
 * of that layout. prepare() must come first: it fixes the mode by which send_output() picks the
 * record, and opens the queue it writes to.
 */
#include "service/output_provider.h"

#include <fcntl.h>

#include <cerrno>

#include "common/console_line.h"
#include "common/interrupt_signal.h"

std::int32_t COutputProvider::prepare(bool modeS) {
  mode = modeS;
  const long messageSize = modeS ? kOutputMessageSizeS : kOutputMessageSizeSV;
  if (!queue.open(modeS ? kOutputQueueS : kOutputQueueSV, O_WRONLY, messageSize)) {
    if (!queue.refusal().empty()) {
      printLine("Output_provider: " + queue.refusal());
    } else {
      printErrorLine("Output_provider: mq_open failed, error: ", errno);
    }
    return 1;
  }
  printLine("Output_provider: mq_open success");
  return 0;
}

std::int32_t COutputProvider::send_output(const CTirelOutput& output) {
  CTirelOutputS recordS;
  CTirelOutputSV recordSV;
  const char* bytes = nullptr;
  std::size_t size = 0;
  if (mode) {
    GetOutputS(recordS, output);
    bytes = reinterpret_cast<const char*>(&recordS);
    size = sizeof recordS;
  } else {
    GetOutputSV(recordSV, output);
    bytes = reinterpret_cast<const char*>(&recordSV);
    size = sizeof recordSV;
  }
  ssize_t ignored = 0;
  // The attempt never waits: on a full queue it gives ETIMEDOUT, and runInterruptibly does the
  // waiting, without a time limit as none is passed.
  const QueueOpResult outcome = runInterruptibly(
      queue.descriptor(), POLLOUT,
      [&]() -> ssize_t { return mq_timedsend(queue.descriptor(), bytes, size, 0, &kNoWait); },
      &ignored);
  if (outcome == QueueOpResult::Done) return 0;
  if (outcome == QueueOpResult::Failed) {
    printErrorLine("Output_provider: failed to write output to mq, error: ", errno);
  }
  return 1;
}
