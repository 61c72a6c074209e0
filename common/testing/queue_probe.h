// Looks at POSIX queues from the outside, the way a peer program would,
// without taking anything out of them (tests, and the end-to-end
// measurement).
#pragma once

#include <fcntl.h>
#include <mqueue.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "common/message_queue.h"
#include "common/queue_records.h"

namespace testsupport {

// True when a queue of that name exists (it can be opened without creating).
inline bool queueExists(const char* name) {
  CQueueDescriptor queue(mq_open(name, O_RDONLY | O_NONBLOCK));
  return queue.valid();
}

// The attributes of an existing queue, nothing when it does not exist.
inline std::optional<mq_attr> queueAttributes(const char* name) {
  CQueueDescriptor queue(mq_open(name, O_RDONLY | O_NONBLOCK));
  mq_attr attributes{};
  if (!queue.valid() || mq_getattr(queue.get(), &attributes) != 0) return std::nullopt;
  return attributes;
}

// Makes an input-sized queue of that name open to every user (mode 0666,
// whatever the umask), as another local user could plant it; invalid when
// the name is taken.
inline CQueueDescriptor plantQueueOpenToAll(const char* name) {
  mq_attr attributes{};
  attributes.mq_maxmsg = kQueueMaxMessages;
  attributes.mq_msgsize = kInputMessageSize;
  const mode_t mask = umask(0);
  CQueueDescriptor planted(mq_open(name, O_RDWR | O_CREAT | O_EXCL, 0666, &attributes));
  umask(mask);
  return planted;
}

// Messages waiting in an open queue, also one whose name is gone; -1 on error.
inline long pendingOn(const CQueueDescriptor& queue) {
  mq_attr attributes{};
  if (!queue.valid() || mq_getattr(queue.get(), &attributes) != 0) return -1;
  return attributes.mq_curmsgs;
}

// Messages waiting in the named queue; -1 when it does not exist.
inline long pendingMessages(const char* name) {
  return pendingOn(CQueueDescriptor(mq_open(name, O_RDONLY | O_NONBLOCK)));
}

// Removes the names of the system's two mode-S queues, so a test or a run
// starts from fresh queues and leaves none behind.
inline void removeSystemQueues() {
  mq_unlink(kInputQueueS);
  mq_unlink(kOutputQueueS);
}

// Creates (or opens) a queue for writing with the given message size, as a
// foreign or stale peer would have left it.
inline CQueueDescriptor createQueue(const char* name, long messageSize) {
  return CQueueDescriptor(openQueue(name, O_WRONLY | O_CREAT | O_NONBLOCK, messageSize));
}

// Sends size bytes of the given record; true on success.
inline bool sendBytes(const CQueueDescriptor& queue, const void* data, std::size_t size) {
  return mq_send(queue.get(), static_cast<const char*>(data), size, 0) == 0;
}

// The absolute time, as the timed queue calls take it, `patience` from now.
inline timespec deadlineIn(std::chrono::milliseconds patience) {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  const long long nanoseconds = deadline.tv_nsec + patience.count() * 1'000'000LL;
  deadline.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return deadline;
}

// Sends size bytes, waiting up to `patience` for room as a blocking sender
// would; true on success.
inline bool sendWithin(const CQueueDescriptor& queue, const void* data, std::size_t size,
                       std::chrono::milliseconds patience) {
  const timespec deadline = deadlineIn(patience);
  return mq_timedsend(queue.get(), static_cast<const char*>(data), size, 0, &deadline) == 0;
}

}  // namespace testsupport
