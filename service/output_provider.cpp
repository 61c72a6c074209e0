#include "output_provider.h"

#include <fcntl.h>

#include <cerrno>

#include "console.h"
#include "interrupt_signal.h"

COutputProvider::~COutputProvider() {
  if (abandoned) return;
  descriptor.close();
  mq_unlink(name.c_str());
}

std::int32_t COutputProvider::prepare(bool modeS) {
  mode = modeS;
  name = modeS ? kOutputQueueS : kOutputQueueSV;
  const long messageSize = modeS ? kOutputMessageSizeS : kOutputMessageSizeSV;
  const mqd_t opened = openQueue(name.c_str(), O_WRONLY | O_CREAT, messageSize);
  if (opened == CQueueDescriptor::kNone) {
    printErrorLine("Output_provider: mq_open failed, error: ", errno);
    return 1;
  }
  descriptor = CQueueDescriptor(opened);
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
  const QueueOpResult outcome = runInterruptibly(
      descriptor.get(), POLLOUT,
      [&]() -> ssize_t { return mq_timedsend(descriptor.get(), bytes, size, 0, &kNoWait); },
      &ignored);
  if (outcome == QueueOpResult::Done) return 0;
  if (outcome == QueueOpResult::Failed) {
    printErrorLine("Output_provider: failed to write output to mq, error: ", errno);
  }
  return 1;
}

void COutputProvider::abandon() {
  abandoned = true;
  descriptor.release();
}
