/*
 * Drives the service, the output receiver and the replay as child processes and works out
 * in-process what they should have produced. Samples made by formula or read from a recording go
 * through the input queue to the service, and the same samples go through a report manager and
 * stress module here, so that a test can compare two file trees. The service is sent records only
 * after it has printed its ready line, and is stopped only after its input queue has been seen
 * empty. For replay tests the roles change: the test itself reads the input queue.
 */
#include "fault/tests/fault_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/safe_open.h"
#include "common/testing/scoped_time_zone.h"
#include "input_provider/block_pairing.h"
#include "input_provider/block_reader.h"
#include "input_provider/file_date.h"
#include "input_provider/file_list.h"
#include "service/reports/report_manager.h"
#include "service/stress/stress_module.h"

namespace faulttest {

using testsupport::ChildProcess;

// mktime uses the process's time zone, so a test sets its zone before calling this: under
// Europe/Moscow, 2024-03-07 09:00:00 gives 06:00:00 UTC.
time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  tm fields = testsupport::calendarTime(year, month, day, hour, minute, second);
  fields.tm_isdst = -1;  // whatever the zone keeps on that date
  return mktime(&fields);
}

// Depends on nothing but start and k, so the records sent and the records behind the expected
// reports are identical. The phase grows by 0.37 rad a sample, so the main swing repeats after
// about 17 samples.
CTirelInput plantSample(time_t start, int k) {
  CTirelInput record{};
  record.time = timespec{start + 60 * static_cast<time_t>(k), 0};
  const double phase = 0.37 * k;
  for (int i = 0; i < 40; ++i) {
    // Deflections, displacements (mm) and rotation angles (rad) of the nodes.
    const double amplitude = i >= 16 && i < 24 ? 0.002 : 4.0;
    record.valuesM[i] = amplitude * std::sin(phase + i);
  }
  // These swing between 265 and 295, at a third of the phase's speed, so they don't move in step
  // with the values above.
  for (int i = 40; i < 48; ++i) record.valuesM[i] = 280.0 + 15.0 * std::sin(phase / 3 + i);
  record.valuesM[48] = 160.0 + 2.0 * std::cos(phase);
  for (int i = 0; i < 8; ++i) record.valuesT[i] = 30.0 * std::sin(phase / 2 + i);
  for (int i = 8; i < kValuesTCount; ++i) record.valuesT[i] = 270.0 + 10.0 * std::cos(phase + i);
  // 49 is a multiple of 7, so the gap only visits indexes 3, 10, 17, 24, 31, 38 and 45: k = 3
  // blanks index 3, k = 10 index 10, and k = 52 index 3 again.
  if (k % 7 == 3) record.valuesM[k % 49] = std::numeric_limits<double>::quiet_NaN();
  return record;
}

std::vector<CTirelInput> plantRun(time_t start, int count) {
  std::vector<CTirelInput> records;
  for (int k = 0; k < count; ++k) records.push_back(plantSample(start, k));
  return records;
}

std::vector<CTirelInput> expectedSamples(const std::string& folder) {
  // One reader of each kind for all the days, as the replay keeps them.
  CBlockReaderM readerM;
  CBlockReaderT readerT;
  std::vector<std::string> daysM;
  GetFileList(folder.c_str(), daysM, true);
  std::vector<CTirelInput> samples;
  for (const std::string& pathM : daysM) {
    // "M.stress" is 8 characters, so qbx1_2018_08_20M.stress becomes qbx1_2018_08_20T.stress.
    const std::string pathT = pathM.substr(0, pathM.size() - 8) + "T.stress";
    // Only regular files are recordings, as for the replay.
    std::ifstream fileM;
    std::ifstream fileT;
    // When the file can't be opened as a regular one, the stream stays unopened and the pairing
    // still runs, with nothing to read on that side.
    if (const CFileDescriptor file = openRegularFile(pathM); file.valid())
      openStreamOn(fileM, file);
    if (const CFileDescriptor file = openRegularFile(pathT); file.valid())
      openStreamOn(fileT, file);
    CDayPairing pairing(readerM, readerT, fileM, fileT, pathM, pathT, get_DateFromFileName(pathM),
                        nullptr);
    CTirelInput sample{};
    while (pairing.next(sample)) samples.push_back(sample);
  }
  return samples;
}

FileTree expectedReports(const std::vector<CTirelInput>& records) {
  testsupport::TempDir folder;
  {
    // The clock is declared first because the module keeps its address: the module is then
    // destroyed before it. The inner block ends both before the folder is read, so files completed
    // on destruction are included.
    CReportManager clock;
    CStressModule module(true, {folder.path()}, &clock);
    CTirelOutput result{};
    for (const CTirelInput& record : records) {
      // The clock is set to the record's own time before the module runs on it, so the reports
      // follow the samples' time and not the time of the test.
      clock.updateCurrentTime(record.time);
      module.run(record, &result);
    }
  }
  return readTree(folder.path());
}

std::unique_ptr<ChildProcess> startService(const std::vector<std::string>& folders) {
  std::vector<std::string> command = {STRESS_SERVICE_BIN};
  command.insert(command.end(), folders.begin(), folders.end());
  return std::make_unique<ChildProcess>(command);
}

std::unique_ptr<ChildProcess> startOutputReceiver() {
  return std::make_unique<ChildProcess>(std::vector<std::string>{OUTPUT_RECEIVER_BIN});
}

bool serviceReady(ChildProcess& service) {
  return service.waitForOutput("Output_provider: mq_open success");
}

// After a failed start the input descriptor stays invalid, which is why callers check
// input.valid() before they send.
RunningService startRunningService(const std::vector<std::string>& folders) {
  RunningService running;
  running.receiver = startOutputReceiver();
  running.service = startService(folders);
  if (serviceReady(*running.service)) {
    running.input = openInputQueue();
  } else {
    ADD_FAILURE() << "the service did not start: " << running.service->output();
  }
  return running;
}

// Looks the queue up by name. Zero means the last record has been received, not that its results
// are already written.
bool inputQueueDrained() {
  return testsupport::waitUntil([] { return pendingMessages(kInputQueueS) == 0; });
}

std::string runServiceOver(const std::vector<std::string>& folders,
                           const std::vector<CTirelInput>& records,
                           const std::vector<std::string>& launcher,
                           const std::function<void(std::size_t)>& afterRecord) {
  // Held until the function returns, so the output queue has a reader for the whole run.
  auto receiver = startOutputReceiver();
  std::vector<std::string> command = launcher;
  command.push_back(STRESS_SERVICE_BIN);
  command.insert(command.end(), folders.begin(), folders.end());
  ChildProcess service(command);
  if (!serviceReady(service)) {
    ADD_FAILURE() << "the service did not start: " << service.output() << service.errors();
    return service.output();
  }
  CQueueDescriptor input = openInputQueue();
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (!sendRecord(input, records[k])) {
      ADD_FAILURE() << "record " << k << " not taken: " << service.output();
      return service.output();
    }
    // The default argument is an empty function, and calling that would throw.
    if (afterRecord) afterRecord(k);
  }
  if (!inputQueueDrained() || !service.running()) {
    // No return here: the service is still told to stop and waited for.
    ADD_FAILURE() << "the service did not take every record: " << service.output();
  }
  service.signal(SIGTERM);
  if (!service.wait()) ADD_FAILURE() << "the service did not end on SIGTERM";
  EXPECT_EQ(1, service.exitCode());
  return service.output();
}

// Takes every sample the replay sends until it has ended and the queue is
// empty; the replay blocks whenever 10 samples wait.
std::vector<CTirelInput> receiveAll(const CQueueDescriptor& queue, ChildProcess& replay) {
  std::vector<CTirelInput> received;
  for (;;) {
    // mq_timedreceive takes an absolute time, so the deadline is computed anew each round.
    const timespec deadline = testsupport::deadlineIn(std::chrono::milliseconds(200));
    CTirelInput sample;
    const ssize_t got = mq_timedreceive(queue.get(), reinterpret_cast<char*>(&sample),
                                        sizeof sample, nullptr, &deadline);
    if (got == static_cast<ssize_t>(sizeof sample)) {
      received.push_back(sample);
    } else if (!replay.running()) {
      // The order matters: once the replay has ended nothing more can arrive, so an empty queue is
      // final. Asking for the count first could miss a sample sent just before the exit. The count
      // is taken on the descriptor, which still works after the replay has removed the queue's
      // name.
      if (pendingOn(queue) == 0) return received;
    } else if (received.size() > 100000) {
      return received;  // a replay that never ends
    }
  }
}

std::vector<CTirelInput> replayFolder(const std::string& folder, std::string& lines) {
  // Opened before the replay starts, so this descriptor is already on the queue when the first
  // sample is sent.
  CQueueDescriptor queue(openQueue(kInputQueueS, O_RDONLY | O_CREAT, kInputMessageSize));
  EXPECT_TRUE(queue.valid());
  ChildProcess program({INPUT_PROVIDER_BIN, folder});
  std::vector<CTirelInput> received = receiveAll(queue, program);
  EXPECT_TRUE(program.wait());
  // Read after the wait, so the lines include what the replay printed last.
  lines = program.output();
  EXPECT_EQ(0, program.exitCode()) << lines;
  return received;
}

CQueueDescriptor openInputQueue() {
  return CQueueDescriptor(openQueue(kInputQueueS, O_WRONLY | O_CREAT, kInputMessageSize));
}

bool sendRecord(const CQueueDescriptor& queue, const CTirelInput& record,
                std::chrono::milliseconds patience) {
  return testsupport::sendWithin(queue, &record, sizeof record, patience);
}

}  // namespace faulttest
