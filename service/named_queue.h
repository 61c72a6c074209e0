// One endpoint's queue: opened under a fixed name with the system's
// attributes, and on destruction closed and its name removed (whether or not
// the open succeeded), so that the next run starts with the attributes of
// the day. abandon() leaves both to the other programs.
#pragma once

#include <string>

#include "common/message_queue.h"

class CNamedQueue {
 public:
  explicit CNamedQueue(std::string name) : name(std::move(name)) {}
  ~CNamedQueue();
  CNamedQueue(const CNamedQueue&) = delete;
  CNamedQueue& operator=(const CNamedQueue&) = delete;

  // Opens (creating if missing) under newName. False with errno set; for a
  // queue that must not be used (see queueRefusal), refusal() says why.
  bool open(const std::string& newName, int oflag, long messageSize);
  const std::string& refusal() const { return refusalLine; }
  // open(), with its outcome printed under the endpoint's label:
  // "<label>: mq_open success", the refusal, or "<label>: mq_open failed,
  // error: <reason>". True when the queue is open.
  bool openReported(const char* label, const std::string& newName, int oflag, long messageSize);
  // Opens the name again (as open() did) when it no longer names the open
  // queue: removed (a replay removes it at its end), or now another queue
  // (a later replay created a new one). True when it did so; a refused
  // queue is left alone (refusal() says why), and so is an open queue that
  // still holds messages, until they are taken.
  bool reopenIfReplaced();
  mqd_t descriptor() const { return queue.get(); }
  const std::string& getName() const { return name; }
  // Neither closes nor removes the queue: it stays for the other programs.
  void abandon();

 private:
  CQueueDescriptor queue;
  std::string name;
  std::string refusalLine;
  int openFlags = 0;
  long openMessageSize = 0;
  bool abandoned = false;
};
