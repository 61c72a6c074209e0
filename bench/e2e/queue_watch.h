// Looks at the system's two mode-S queues from outside, without taking or
// adding a record.
#pragma once

#include "common/message_queue.h"

// Holds both queues open (read-only, never read), so their records can be
// counted even after a program removed a queue's name.
class CQueueWatch {
 public:
  // False until both queues exist.
  bool attach();
  // Records waiting in each queue; -1 when not attached.
  long pendingInput() const { return pending(input_); }
  long pendingOutput() const { return pending(output_); }

 private:
  static long pending(const CQueueDescriptor& queue);

  CQueueDescriptor input_;
  CQueueDescriptor output_;
};

// Removes both queue names, so a run starts from fresh queues.
void removeBothQueues();
