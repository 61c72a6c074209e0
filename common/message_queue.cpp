#include "common/message_queue.h"

#include <fcntl.h>

#include "common/queue_records.h"

mqd_t openQueue(const char* name, int oflag, long messageSize) {
  mq_attr attributes{};
  attributes.mq_flags = 0;
  attributes.mq_maxmsg = kQueueMaxMessages;
  attributes.mq_msgsize = messageSize;
  attributes.mq_curmsgs = 0;
  return mq_open(name, oflag, static_cast<mode_t>(kQueuePermissions), &attributes);
}
