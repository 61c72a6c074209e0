// The service's end of its output queue: sends the head of the result record
// as CTirelOutputS (mode S, 456 bytes) or CTirelOutputSV (mode SV, 720 bytes).
#pragma once

#include <cstdint>

#include "common/queue_records.h"
#include "service/named_queue.h"

// Destruction closes the queue if open and removes its name, opened or not,
// unless the endpoint was abandoned.
class COutputProvider {
 public:
  // Opens "/steamgen_output_mq_s" or "/steamgen_output_mq_sv" write-only,
  // creating it if missing. 0 on success, 1 on failure (reported).
  std::int32_t prepare(bool modeS);
  // Sends one record, waiting while the queue is full. 0 on success; 1 on
  // failure (reported) or when an interrupt came first (not reported).
  std::int32_t send_output(const CTirelOutput& output);
  // Leaves the queue as it is, open and named, for the interrupt shutdown.
  void abandon() { queue.abandon(); }

 private:
  bool mode = true;  // mode S, else SV
  CNamedQueue queue{kOutputQueueS};
};
