#include "service/named_queue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/console_line.h"

CNamedQueue::~CNamedQueue() {
  if (abandoned) return;
  queue.close();
  mq_unlink(name.c_str());
}

bool CNamedQueue::open(const std::string& newName, int oflag, long messageSize) {
  name = newName;
  refusalLine.clear();
  openFlags = oflag;
  openMessageSize = messageSize;
  const mqd_t opened = openQueue(name.c_str(), oflag | O_CREAT, messageSize, &refusalLine);
  if (opened == CQueueDescriptor::kNone) return false;
  queue = CQueueDescriptor(opened);
  return true;
}

bool CNamedQueue::openReported(const char* label, const std::string& newName, int oflag,
                               long messageSize) {
  if (open(newName, oflag, messageSize)) {
    printLine(std::string(label) + ": mq_open success");
    return true;
  }
  if (!refusalLine.empty()) {
    printLine(std::string(label) + ": " + refusalLine);
  } else {
    printErrorLine(std::string(label) + ": mq_open failed, error: ", errno);
  }
  return false;
}

bool CNamedQueue::reopenIfReplaced() {
  refusalLine.clear();
  // What still waits in the open queue is reachable only through this
  // descriptor once the name is gone (a replay that ended removed it with
  // its last samples inside, while this end was held up): taken first.
  mq_attr attributes{};
  if (mq_getattr(queue.get(), &attributes) == 0 && attributes.mq_curmsgs > 0) return false;
  CQueueDescriptor named(mq_open(name.c_str(), openFlags));
  if (!named.valid()) {
    if (errno != ENOENT) return false;
    // Removed: made again as at start, so a later replay reaches it.
    const std::string removedName = name;
    return open(removedName, openFlags, openMessageSize);
  }
  struct stat current {};
  struct stat now {};
  if (fstat(queue.get(), &current) != 0 || fstat(named.get(), &now) != 0) return false;
  if (current.st_ino == now.st_ino && current.st_dev == now.st_dev) return false;
  refusalLine = queueRefusal(named.get(), name.c_str());
  if (!refusalLine.empty()) return false;
  queue = std::move(named);
  return true;
}

void CNamedQueue::abandon() {
  abandoned = true;
  queue.release();  // the process's exit closes it
}
