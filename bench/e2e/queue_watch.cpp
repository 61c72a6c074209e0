#include "queue_watch.h"

#include <fcntl.h>
#include <mqueue.h>

#include "common/queue_records.h"

bool CQueueWatch::attach() {
  if (!input_.valid()) input_ = CQueueDescriptor(mq_open(kInputQueueS, O_RDONLY | O_NONBLOCK));
  if (!output_.valid()) output_ = CQueueDescriptor(mq_open(kOutputQueueS, O_RDONLY | O_NONBLOCK));
  return input_.valid() && output_.valid();
}

long CQueueWatch::pending(const CQueueDescriptor& queue) {
  mq_attr attributes{};
  if (!queue.valid() || mq_getattr(queue.get(), &attributes) != 0) return -1;
  return attributes.mq_curmsgs;
}

void removeBothQueues() {
  mq_unlink(kInputQueueS);
  mq_unlink(kOutputQueueS);
}
