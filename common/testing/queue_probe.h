// Test support: looks at POSIX queues from the outside, the way a peer
// program would, without taking anything out of them.
#pragma once

#include <fcntl.h>
#include <mqueue.h>

#include <optional>
#include <string>

#include "common/message_queue.h"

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

// Creates (or opens) a queue for writing with the given message size, as a
// foreign or stale peer would have left it.
inline CQueueDescriptor createQueue(const char* name, long messageSize) {
  return CQueueDescriptor(openQueue(name, O_WRONLY | O_CREAT | O_NONBLOCK, messageSize));
}

// Sends size bytes of the given record; true on success.
inline bool sendBytes(const CQueueDescriptor& queue, const void* data, std::size_t size) {
  return mq_send(queue.get(), static_cast<const char*>(data), size, 0) == 0;
}

}  // namespace testsupport
