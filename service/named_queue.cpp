#include "named_queue.h"

#include <fcntl.h>

CNamedQueue::~CNamedQueue() {
  if (abandoned) return;
  queue.close();
  mq_unlink(name.c_str());
}

bool CNamedQueue::open(const std::string& newName, int oflag, long messageSize) {
  name = newName;
  refusalLine.clear();
  const mqd_t opened = openQueue(name.c_str(), oflag | O_CREAT, messageSize, &refusalLine);
  if (opened == CQueueDescriptor::kNone) return false;
  queue = CQueueDescriptor(opened);
  return true;
}

void CNamedQueue::abandon() {
  abandoned = true;
  queue.release();  // the process's exit closes it
}
