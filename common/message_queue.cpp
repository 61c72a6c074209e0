/*
 * Opens POSIX queues and checks each one after the open. openQueueOrExplain calls openQueue, which
 * passes the new descriptor to queueRefusal; an empty string lets it through. The reason for a
 * failure travels back in errno and, for a refusal, in the text as well.
 */
#include "common/message_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/queue_records.h"

std::string queueRefusal(mqd_t descriptor, const char* name) {
  // On Linux a queue descriptor is a file descriptor of the queue's inode.
  struct stat status {};
  // Asking the open descriptor, not the name, ties the answer to the queue in use even if the name
  // is recreated.
  if (fstat(descriptor, &status) != 0) {
    return std::string("queue ") + name + " cannot be checked: " + std::strerror(errno);
  }
  const bool trustedOwner = status.st_uid == 0 || status.st_uid == geteuid();
  // Mode 0660 leaves 0 here and passes; 0664 leaves 4 and is refused.
  const bool closedToOthers = (status.st_mode & S_IRWXO) == 0;
  if (trustedOwner && closedToOthers) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return std::string("queue ") + name + " refused: owner uid " + std::to_string(status.st_uid) +
         ", mode " + mode + " (it must belong to this user or root and give others no rights)";
}

mqd_t openQueue(const char* name, int oflag, long messageSize, std::string* refusal) {
  mq_attr attributes{};
  attributes.mq_flags = 0;
  attributes.mq_maxmsg = kQueueMaxMessages;
  attributes.mq_msgsize = messageSize;
  attributes.mq_curmsgs = 0;
  const mqd_t opened = mq_open(name, oflag, static_cast<mode_t>(kQueuePermissions), &attributes);
  if (opened == static_cast<mqd_t>(-1)) return opened;
  std::string problem = queueRefusal(opened, name);
  if (problem.empty()) return opened;
  mq_close(opened);
  if (refusal != nullptr) *refusal = std::move(problem);
  // Set after mq_close, which could overwrite errno if it failed.
  errno = EACCES;
  return static_cast<mqd_t>(-1);
}

CQueueDescriptor openQueueOrExplain(const char* name, int oflag, long messageSize,
                                    std::string& failure) {
  std::string refusal;
  CQueueDescriptor queue(openQueue(name, oflag, messageSize, &refusal));
  if (queue.valid()) {
    failure.clear();
  } else {
    // Saved first, since building the text may change errno.
    const int reason = errno;
    failure = refusal.empty()
                  ? std::string("cannot open queue ") + name + ": " + std::strerror(reason)
                  : refusal;
    errno = reason;
  }
  return queue;
}
