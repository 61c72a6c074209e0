/*
 * Opens each queue still missing, so repeated calls complete the pair.
 */
#include "bench/e2e/queue_watch.h"

#include <fcntl.h>
#include <mqueue.h>

#include "common/queue_records.h"
#include "common/testing/queue_probe.h"

bool CQueueWatch::attach() {
  // Without O_CREAT a missing queue fails to open instead of being created here.
  if (!input_.valid()) input_ = CQueueDescriptor(mq_open(kInputQueueS, O_RDONLY | O_NONBLOCK));
  if (!output_.valid()) output_ = CQueueDescriptor(mq_open(kOutputQueueS, O_RDONLY | O_NONBLOCK));
  return input_.valid() && output_.valid();
}
