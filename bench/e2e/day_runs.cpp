#include "day_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "child_process.h"
#include "process_probe.h"
#include "queue_watch.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class CFd {
 public:
  explicit CFd(int fd = -1) : fd_(fd) {}
  ~CFd() { reset(); }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The programs' console goes to <work>/logs/<name>-<round>.log; without
// the file it would go to /dev/null rather than into the figures.
CFd openLog(const CDayRunSetup& setup, const std::string& name, int round) {
  const std::string folder = setup.workFolder + "/logs";
  ::mkdir(setup.workFolder.c_str(), 0755);
  ::mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name + "-" + std::to_string(round) + ".log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return CFd(fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC));
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

CRunFigures failed(std::string why) {
  CRunFigures figures;
  figures.failure = std::move(why);
  return figures;
}

// Both queues exist once the receiving end of each is ready.
bool waitForQueues(const std::vector<const CChildProcess*>& owners, CQueueWatch& watch) {
  const auto deadline = Clock::now() + 20s;
  while (!watch.attach()) {
    for (const CChildProcess* owner : owners) {
      if (!owner->started() || ::kill(owner->pid(), 0) != 0) return false;
    }
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The last record has been received when the service sat blocked the whole
// time both queues were seen empty: it holds no record, and none is queued.
bool lastRecordReceived(pid_t service, const CQueueWatch& watch) {
  const long switchesBefore = readContextSwitches(service);
  if (switchesBefore < 0 || !isBlockedInSystemCall(service)) return false;
  if (watch.pendingInput() != 0 || watch.pendingOutput() != 0) return false;
  return isBlockedInSystemCall(service) && readContextSwitches(service) == switchesBefore;
}

// Reads the replay's console lines until it closes them, noting the
// service's memory whenever a new file starts.
void followReplay(int consoleFd, pid_t service, const CFd& log,
                  std::vector<CMemorySample>& samples) {
  FILE* console = ::fdopen(consoleFd, "r");
  if (console == nullptr) return;
  static const std::string kFileLine = "Process file ";
  char line[4096];
  while (std::fgets(line, sizeof line, console) != nullptr) {
    const std::string text = line;
    if (log.get() >= 0) (void)!::write(log.get(), text.data(), text.size());
    if (text.compare(0, kFileLine.size(), kFileLine) != 0) continue;
    const CMemoryFigures memory = readMemory(service);
    std::string file = text.substr(kFileLine.size());
    if (!file.empty() && file.back() == '\n') file.pop_back();
    samples.push_back({file, memory.residentKb, memory.peakResidentKb});
  }
  std::fclose(console);
}

}  // namespace

CRunFigures runFloor(const CDayRunSetup& setup, int round, FloorReading reading) {
  removeBothQueues();
  const std::string count = std::to_string(setup.samples);
  const CFd log = openLog(setup, "floor", round);
  CChildProcess sink({setup.relayProgram, "sink", count}, log.get());
  CChildProcess pass({setup.relayProgram, "pass", count}, log.get());
  CQueueWatch watch;
  if (!waitForQueues({&sink, &pass}, watch)) {
    return failed("the relay programs did not open the queues");
  }

  const Clock::time_point start = Clock::now();
  const char* role = reading == FloorReading::InStep ? "source" : "source-first";
  CChildProcess source({setup.relayProgram, role, count, setup.mFile, setup.tFile}, log.get());
  sink.wait();
  CRunFigures figures;
  figures.seconds = secondsSince(start);
  source.wait();
  pass.wait();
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
  removeBothQueues();
  const std::string outputFolder = setup.workFolder + "/protocols-" + std::to_string(round);
  ::mkdir(outputFolder.c_str(), 0755);
  const CFd receiverLog = openLog(setup, "output_receiver", round);
  const CFd serviceLog = openLog(setup, "stress_service", round);
  const CFd providerLog = openLog(setup, "input_provider", round);
  std::vector<std::string> receiverCommand{setup.receiverProgram};
  if (!setup.recorderDatabase.empty()) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      ::unlink((setup.recorderDatabase + suffix).c_str());
    }
    receiverCommand.push_back(setup.recorderDatabase);
  }
  CChildProcess receiver(receiverCommand, receiverLog.get());
  CChildProcess service({setup.serviceProgram, outputFolder}, serviceLog.get());
  CQueueWatch watch;
  if (!waitForQueues({&receiver, &service}, watch)) {
    return failed("the service did not open its queues");
  }

  int console[2];
  if (::pipe2(console, O_CLOEXEC) != 0) return failed("no pipe for the replay's console");
  CFd consoleRead(console[0]);
  CFd consoleWrite(console[1]);
  CRunFigures figures;
  const Clock::time_point start = Clock::now();
  CChildProcess provider({setup.providerProgram, setup.recordingFolder}, consoleWrite.get());
  consoleWrite.reset();
  followReplay(::dup(consoleRead.get()), service.pid(), providerLog, figures.memoryByFile);
  provider.wait();
  if (provider.exitCode() != 0) return failed("input_provider failed");

  const auto deadline = Clock::now() + 120s;
  while (!lastRecordReceived(service.pid(), watch)) {
    if (::kill(service.pid(), 0) != 0 || Clock::now() > deadline) {
      return failed("the service stopped taking records");
    }
    std::this_thread::sleep_for(100us);
  }
  figures.seconds = secondsSince(start);

  const CMemoryFigures memory = readMemory(service.pid());
  figures.servicePeakKb = memory.peakResidentKb;
  figures.serviceResidentKb = memory.residentKb;
  figures.memoryByFile.push_back({"(end of the replay)", memory.residentKb, memory.peakResidentKb});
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
  if (!service.wait(60s)) return failed("the service did not stop on SIGTERM");
  receiver.wait(10s);
  figures.ok = true;
  return figures;
}
