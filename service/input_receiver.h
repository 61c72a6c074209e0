// The service's end of its input queue: receives one CTirelInput at a time.
#pragma once

#include <cstdint>
#include <string>

#include "common/queue_records.h"
#include "service/named_queue.h"

// Destruction closes the queue if open and removes its name, opened or not,
// unless the endpoint was abandoned.
class CInputReceiver {
 public:
  // Opens "/steamgen_input_mq_s" (mode S) or "/steamgen_input_mq_sv"
  // read-only, creating it if missing. 0 on success, 1 on failure (reported).
  std::int32_t prepare(bool modeS);
  // Waits for one record. 0 when exactly one whole record arrived; 1 on any
  // failure (reported) or when an interrupt came first (not reported: the
  // caller sees interruptRequested()).
  std::int32_t read_input(CTirelInput& input);
  // Leaves the queue as it is, open and named, for the interrupt shutdown.
  void abandon() { queue.abandon(); }

 private:
  // While no record comes, a replay that ended may have removed the queue's
  // name, and a later one made a new queue under it that this end would
  // never read: the name is opened again then (at most once a second).
  void reopenIfReplaced();

  bool mode = true;  // mode S, else SV
  CNamedQueue queue{kInputQueueS};
  std::string reportedRefusal;  // printed already, not again each second
};
