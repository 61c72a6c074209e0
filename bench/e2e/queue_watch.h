// Looks at the system's two mode-S queues from outside, without taking or
// adding a record.
#pragma once

#include "common/message_queue.h"
#include "common/testing/queue_probe.h"

// Holds both queues open (read-only, never read), so their records can be
// counted even after a program removed a queue's name.
class CQueueWatch {
 public:
  // False until both queues exist.
  bool attach();
  // Records waiting in each queue; -1 when not attached.
  long pendingInput() const { return testsupport::pendingOn(input_); }
  long pendingOutput() const { return testsupport::pendingOn(output_); }

 private:
  CQueueDescriptor input_;
  CQueueDescriptor output_;
};
