/*
 * Measures one round of a day's replay, either through three relay programs (the floor) or through
 * the real provider, service and receiver. Both runs clear the system queues, start the receiving
 * programs first, wait until the queues can be attached, and only then start the clock and the
 * sender. The floor is timed until its sink exits. The service keeps running after the replay, so
 * its end is inferred from empty queues and an unchanged context switch count, and its figures are
 * read while it still lives.
 */
#include "bench/e2e/day_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "bench/e2e/process_probe.h"
#include "bench/e2e/queue_watch.h"
#include "common/console_texts.h"
#include "common/file_descriptor.h"
#include "common/testing/process_runner.h"
#include "common/testing/queue_probe.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testsupport::ChildProcess;

// The programs' console goes to <work>/logs/<name>-<round>.log; without
// the file it would go to /dev/null rather than into the figures.
CFileDescriptor openLog(const CDayRunSetup& setup, const std::string& name, int round) {
  const std::string folder = setup.workFolder + "/logs";
  ::mkdir(setup.workFolder.c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name + "-" + std::to_string(round) + ".log";
  // A repeated round overwrites its earlier log. The descriptor is closed on exec, so a child
  // keeps only the copies made as its output.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return CFileDescriptor(fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Carries only the reason; a run sets ok itself, as its last step before returning its figures.
CRunFigures failed(std::string why) {
  CRunFigures figures;
  figures.failure = std::move(why);
  return figures;
}

// The program's console goes to the descriptor (a log file or a pipe).
ChildProcess::Options consoleTo(const CFileDescriptor& console) {
  ChildProcess::Options options;
  options.outputFd = console.get();
  return options;
}

// Both queues exist once the receiving end of each is ready.
bool waitForQueues(const std::vector<ChildProcess*>& owners, CQueueWatch& watch) {
  const auto deadline = Clock::now() + 20s;
  while (!watch.attach()) {
    for (ChildProcess* owner : owners) {
      // A program that has already ended will never open its queue, so the wait stops at once
      // instead of lasting the full 20 seconds.
      if (!owner->running()) return false;
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);  // the interval between looks, not a wait for an event
  }
  return true;
}

// The last record has been received when the service sat blocked the whole
// time both queues were seen empty: it holds no record, and none is queued.
bool lastRecordReceived(pid_t service, const CQueueWatch& watch) {
  // The count is taken before the queues are looked at and compared afterwards. Had the service
  // woken for a record in between and blocked again, both blocked checks would pass, but the count
  // would have moved, say from 500 to 501, and the caller looks again.
  const long switchesBefore = readContextSwitches(service);
  if (switchesBefore < 0 || !isBlockedInSystemCall(service)) return false;
  if (watch.pendingInput() != 0 || watch.pendingOutput() != 0) return false;
  return isBlockedInSystemCall(service) && readContextSwitches(service) == switchesBefore;
}

// Reads the replay's console lines until it closes them, noting the
// service's memory whenever a new file starts.
void followReplay(int consoleFd, pid_t service, const CFileDescriptor& log,
                  std::vector<CMemorySample>& samples) {
  // The stream takes over the descriptor, and fclose below closes it, so the caller must pass one
  // it does not close itself.
  FILE* console = ::fdopen(consoleFd, "r");
  if (console == nullptr) return;
  static const std::string kFileLine = kReplayFileLine;
  char line[4096];
  while (std::fgets(line, sizeof line, console) != nullptr) {
    const std::string text = line;
    // The log is only a side copy: a failed write is ignored and the replay is followed further.
    if (log.get() >= 0) (void)!::write(log.get(), text.data(), text.size());
    if (text.compare(0, kFileLine.size(), kFileLine) != 0) continue;
    // Memory is read as soon as the line arrives, so the sample shows the service near the start
    // of that file, with whatever the earlier files left in it.
    const CMemoryFigures memory = readMemory(service);
    std::string file = text.substr(kFileLine.size());
    if (!file.empty() && file.back() == '\n') file.pop_back();
    samples.push_back({file, memory.residentKb, memory.peakResidentKb});
  }
  std::fclose(console);
}

}  // namespace

CRunFigures runFloor(const CDayRunSetup& setup, int round, FloorReading reading) {
  // This has to come before the programs start, or waitForQueues could attach to queues left by an
  // earlier run.
  testsupport::removeSystemQueues();
  const std::string count = std::to_string(setup.samples);
  const CFileDescriptor log = openLog(setup, "floor", round);
  ChildProcess sink({setup.relayProgram, "sink", count}, consoleTo(log));
  ChildProcess pass({setup.relayProgram, "pass", count}, consoleTo(log));
  CQueueWatch watch;
  if (!waitForQueues({&sink, &pass}, watch)) {
    return failed("the relay programs did not open the queues");
  }

  // The clock starts before the source is launched, so its start-up is part of the measured time,
  // as the provider's is in runEmulation.
  const Clock::time_point start = Clock::now();
  const char* role = reading == FloorReading::InStep ? "source" : "source-first";
  ChildProcess source({setup.relayProgram, role, count, setup.mFile, setup.tFile}, consoleTo(log));
  sink.waitToEnd();
  CRunFigures figures;
  // Taken as soon as the sink has ended; waiting for the other two programs stays outside the
  // timing. Their waits are still needed, because exit codes, CPU time and switches are read from
  // ended children.
  figures.seconds = secondsSince(start);
  source.waitToEnd();
  pass.waitToEnd();
  if (source.exitCode() != 0 || pass.exitCode() != 0 || sink.exitCode() != 0) {
    return failed("a relay program failed; see " + setup.workFolder + "/logs");
  }
  figures.ok = true;
  figures.sourceCpu = source.cpuSeconds();
  figures.middleCpu = pass.cpuSeconds();
  figures.sinkCpu = sink.cpuSeconds();
  figures.sourceSwitches = source.contextSwitches();
  figures.middleSwitches = pass.contextSwitches();
  figures.sinkSwitches = sink.contextSwitches();
  return figures;
}

CRunFigures runEmulation(const CDayRunSetup& setup, int round) {
  testsupport::removeSystemQueues();
  const std::string outputFolder = setup.workFolder + "/protocols-" + std::to_string(round);
  ::mkdir(outputFolder.c_str(), 0755);
  const CFileDescriptor receiverLog = openLog(setup, "output_receiver", round);
  const CFileDescriptor serviceLog = openLog(setup, "stress_service", round);
  const CFileDescriptor providerLog = openLog(setup, "input_provider", round);
  std::vector<std::string> receiverCommand{setup.receiverProgram};
  if (!setup.recorderDatabase.empty()) {
    // Each round records into a new database. The -wal and -shm files are SQLite's companions of
    // the main file and are removed with it, so that no old log is left beside a new database.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      ::unlink((setup.recorderDatabase + suffix).c_str());
    }
    receiverCommand.push_back(setup.recorderDatabase);
  }
  ChildProcess receiver(receiverCommand, consoleTo(receiverLog));
  ChildProcess service({setup.serviceProgram, outputFolder}, consoleTo(serviceLog));
  CQueueWatch watch;
  if (!waitForQueues({&receiver, &service}, watch)) {
    return failed("the service did not open its queues");
  }

  int console[2];
  if (::pipe2(console, O_CLOEXEC) != 0) return failed("no pipe for the replay's console");
  CFileDescriptor consoleRead(console[0]);
  CFileDescriptor consoleWrite(console[1]);
  CRunFigures figures;
  const Clock::time_point start = Clock::now();
  ChildProcess provider({setup.providerProgram, setup.recordingFolder}, consoleTo(consoleWrite));
  // The provider has its own copy by now. If this end stayed open here, followReplay would never
  // see the end of the pipe and would block after the provider had exited.
  consoleWrite.close();
  // followReplay closes the descriptor it is given, so it gets a duplicate and consoleRead keeps
  // its own. The call returns once the provider's side of the pipe is closed.
  followReplay(::dup(consoleRead.get()), service.pid(), providerLog, figures.memoryByFile);
  provider.waitToEnd();
  if (provider.exitCode() != 0) return failed("input_provider failed");

  const auto deadline = Clock::now() + 120s;
  // The provider's exit does not end the run, since records may still be queued or in the
  // service's hands.
  while (!lastRecordReceived(service.pid(), watch)) {
    if (::kill(service.pid(), 0) != 0 || Clock::now() > deadline) {
      return failed("the service stopped taking records");
    }
    std::this_thread::sleep_for(100us);  // the interval between looks, short: it ends the timing
  }
  figures.seconds = secondsSince(start);

  const CMemoryFigures memory = readMemory(service.pid());
  figures.servicePeakKb = memory.peakResidentKb;
  figures.serviceResidentKb = memory.residentKb;
  figures.memoryByFile.push_back({"(end of the replay)", memory.residentKb, memory.peakResidentKb});
  // Service and receiver are still running, so their figures are read from the live processes,
  // while the provider has ended and its own object holds them. Reading before SIGTERM keeps the
  // cost of shutting down out of the figures.
  figures.middleCpu = readCpuSeconds(service.pid());
  figures.sinkCpu = readCpuSeconds(receiver.pid());
  figures.sourceCpu = provider.cpuSeconds();
  figures.middleSwitches = readContextSwitches(service.pid());
  figures.sinkSwitches = readContextSwitches(receiver.pid());
  figures.sourceSwitches = provider.contextSwitches();

  // The service writes the day's protocol on its way out, as under
  // emulation_control.
  service.signal(SIGTERM);
  receiver.signal(SIGTERM);
  // A service that does not end within 60 seconds fails the round even though its figures are
  // complete; the receiver's wait has no such effect.
  if (!service.wait(60s)) return failed("the service did not stop on SIGTERM");
  receiver.wait(10s);
  figures.ok = true;
  return figures;
}
