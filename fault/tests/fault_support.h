// Support of the fault tests: plant-like samples, the service and its peers
// as processes, queue helpers, and the reports the service must have written
// for the records it took, computed in-process by the same module.
#pragma once

#include <mqueue.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"

namespace faulttest {

inline const char* const kInterruptLines =
    "\n\ninterrupt received\nwriting data to report before exiting, please wait\n";

// Local time in the process's zone (the programs started inherit TZ).
time_t localTime(int year, int month, int day, int hour, int minute, int second);

// Sample k of a plant-like run starting at `start`, one a minute: every
// calculator computes, the stresses move, some nodes go over their limits
// and every 7th sample lacks one sensor.
CTirelInput plantSample(time_t start, int k);
std::vector<CTirelInput> plantRun(time_t start, int count);

// The samples the replay must send for a recording folder: the replay's own
// readers over its days, paired as the replay pairs them (by second).
std::vector<CTirelInput> expectedSamples(const std::string& folder);

using testsupport::FileTree;
using testsupport::readTree;

// The report files the service must leave after taking `records` (in that
// order) and then being stopped, in mode S with one output folder.
FileTree expectedReports(const std::vector<CTirelInput>& records);

// The service on the given output folders (mode S).
std::unique_ptr<testsupport::ChildProcess> startService(const std::vector<std::string>& folders);
std::unique_ptr<testsupport::ChildProcess> startOutputReceiver();
// Waits until both of the service's queues are open.
bool serviceReady(testsupport::ChildProcess& service);

// The system as a plant run sees it: an output receiver, the service on the
// given output folders behind it, and the service's input queue to send on.
struct RunningService {
  std::unique_ptr<testsupport::ChildProcess> receiver;
  std::unique_ptr<testsupport::ChildProcess> service;
  CQueueDescriptor input;
};
// Starts the receiver and the service and opens the input queue once the
// service's queues are open; a failed start is a test failure.
RunningService startRunningService(const std::vector<std::string>& folders);
// Waits until the service has taken every record waiting in its input queue.
bool inputQueueDrained();

// Runs the service (command line `launcher`, then the service and the
// folders) with an output receiver, sends it `records`, waits until it has
// taken them all, stops it with SIGTERM and returns its standard output.
// `afterRecord(k)` runs after record k was sent. Failures are test failures.
std::string runServiceOver(const std::vector<std::string>& folders,
                           const std::vector<CTirelInput>& records,
                           const std::vector<std::string>& launcher = {},
                           const std::function<void(std::size_t)>& afterRecord = {});

// Takes every sample the replay sends until it has ended and the queue is
// empty; the replay blocks whenever 10 samples wait.
std::vector<CTirelInput> receiveAll(const CQueueDescriptor& queue,
                                    testsupport::ChildProcess& replay);

// The replay over `folder` with the test in the service's place: the samples
// it sent, and its lines in `lines`. A replay that fails is a test failure.
std::vector<CTirelInput> replayFolder(const std::string& folder, std::string& lines);

// The service's input queue for writing, created with the system's
// attributes when missing.
CQueueDescriptor openInputQueue();
// Sends one record, waiting up to `patience` for room; false on failure.
bool sendRecord(const CQueueDescriptor& queue, const CTirelInput& record,
                std::chrono::milliseconds patience = std::chrono::seconds(10));
using testsupport::pendingMessages;
using testsupport::pendingOn;

}  // namespace faulttest
