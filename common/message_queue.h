// Owner of one POSIX message queue descriptor (move-only), and the one place
// where queues are opened with the system's attributes.
#pragma once

#include <mqueue.h>

#include <string>
#include <utility>

class CQueueDescriptor {
 public:
  CQueueDescriptor() = default;
  explicit CQueueDescriptor(mqd_t descriptor) : descriptor_(descriptor) {}
  CQueueDescriptor(CQueueDescriptor&& other) noexcept : descriptor_(other.release()) {}
  CQueueDescriptor& operator=(CQueueDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      descriptor_ = other.release();
    }
    return *this;
  }
  CQueueDescriptor(const CQueueDescriptor&) = delete;
  CQueueDescriptor& operator=(const CQueueDescriptor&) = delete;
  ~CQueueDescriptor() { close(); }

  mqd_t get() const { return descriptor_; }
  bool valid() const { return descriptor_ != kNone; }
  mqd_t release() { return std::exchange(descriptor_, kNone); }
  // Returns the result of mq_close (0 when nothing was open).
  int close() {
    if (!valid()) return 0;
    return mq_close(release());
  }

  static constexpr mqd_t kNone = static_cast<mqd_t>(-1);

 private:
  mqd_t descriptor_ = kNone;
};

// Queue names are system-wide: another local user can create one of ours
// first and then inject records or read results. A queue may be used only
// when it belongs to this process's user or to root and gives others no
// rights. Empty when the open queue `descriptor` under `name` may be used;
// otherwise the line that says why not (naming the queue, owner and mode).
std::string queueRefusal(mqd_t descriptor, const char* name);

// mq_open with the system's queue attributes (10 messages of messageSize
// bytes, permission bits 0660) used when oflag contains O_CREAT and the queue
// does not exist yet; an existing queue keeps its attributes. The opened
// queue is checked with queueRefusal: one that must not be used is closed
// again, errno is EACCES and, when refusal is given, *refusal holds the
// line. Returns -1 and leaves errno set on failure.
mqd_t openQueue(const char* name, int oflag, long messageSize, std::string* refusal = nullptr);

// openQueue for the programs whose messages are their own (the recorder, the
// replay guard, the tools): one way for all of them to say that a queue could
// not be used. An invalid descriptor leaves in `failure` one line naming the
// queue and why: its refusal (see queueRefusal), or "cannot open queue NAME:
// REASON" with the system's reason; errno stays as openQueue left it. The
// four programs whose lines the plant fixes keep their own wording.
CQueueDescriptor openQueueOrExplain(const char* name, int oflag, long messageSize,
                                    std::string& failure);
