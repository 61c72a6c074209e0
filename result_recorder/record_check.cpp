/*
 * Describes the first reason a queue record cannot count as a result, or returns an empty string;
 * nanoseconds are tested first, then seconds, then the exceed flags in kResultNodes order, so a
 * record with several faults still yields one message.
 */
#include "result_recorder/record_check.h"

#include "common/result_nodes.h"

std::string recordProblem(const CTirelOutputS& record) {
  const auto nsec = static_cast<std::int64_t>(record.time.tv_nsec);
  const auto sec = static_cast<std::int64_t>(record.time.tv_sec);
  if (nsec < 0 || nsec >= 1000000000) {
    return "tv_nsec " + std::to_string(nsec) + " out of range";
  }
  if (sec < kFirstRecordSecond || sec >= kEndRecordSecond) {
    return "tv_sec " + std::to_string(sec) + " outside the years 1-9999";
  }
  for (const SResultNode& node : kResultNodes) {
    const std::int32_t flag = nodeValues(record, node).exceeded;
    if (flag != 0 && flag != 1) {
      return "exceeded flag " + std::to_string(flag) + " of " + std::string(node.sigmaRName);
    }
  }
  return {};
}
