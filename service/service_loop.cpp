#include "service/service_loop.h"

#include <cerrno>
#include <ctime>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/interrupt_signal.h"
#include "service/input_receiver.h"
#include "service/output_provider.h"

std::vector<CTirelModule*> g_Modules;

namespace {

void deleteModules() {
  for (CTirelModule*& module : g_Modules) {
    delete module;
    module = nullptr;
  }
  g_Modules.clear();
}

// Leaves the queues to the other programs: samples still waiting in the
// input queue stay there.
int interruptShutdown(CInputReceiver& input, COutputProvider& output) {
  printLine("");
  printLine("");
  printLine("interrupt received");
  printLine("writing data to report before exiting, please wait");
  deleteModules();
  output.abandon();
  input.abandon();
  return kExitFailure;
}

// Runs the modules in registry order up to the first nonzero result.
std::int32_t runModules(const CTirelInput& record, CTirelOutput* result, std::int32_t previous) {
  std::int32_t status = previous;
  for (CTirelModule* module : g_Modules) {
    status = module->run(record, result);
    if (status != 0) break;
  }
  return status;
}

// The sample loop. Returns the exit status of the orderly shutdown.
std::int32_t sampleLoop(CInputReceiver& input, COutputProvider& output, CReportManager& clock) {
  CTirelInput record{};
  CTirelOutput result{};
  bool firstResultSeen = false;
  std::int32_t status = kExitFailure;
  for (;;) {
    // A receive or send that fails ends the run as a failure, never as the
    // last module result, so that a supervisor sees it.
    if (input.read_input(record) != 0) return kExitFailure;
    const timespec stamp = record.time;
    result.time = stamp;
    clock.updateCurrentTime(stamp);
    status = runModules(record, &result, status);
    if (interruptRequested()) return kExitFailure;
    if (status == kSkipRecordResult) continue;
    if (status != 0) return status;
    // The first result of a run is never sent.
    if (!firstResultSeen) {
      firstResultSeen = true;
      continue;
    }
    if (output.send_output(result) != 0) return kExitFailure;
  }
}

}  // namespace

int runService(int argc, char** argv, const ModuleFactory& createModule, bool modeS) {
  if (argc < 2) {
    printLine("incorrect input parameters");
    printLine("usage:");
    printLine(std::string(argv[0]) + " [output_folder]");
    return kExitFailure;
  }
  const std::vector<std::string> outputFolders(argv + 1, argv + argc);
  if (!installInterruptHandler()) {
    printErrorLine("failed to set interrupt handler, error: ", errno);
    return kExitFailure;
  }

  // Destroyed in reverse order: the output endpoint before the input one.
  CInputReceiver input;
  COutputProvider output;
  CReportManager clock;
  if (createModule) {
    if (CTirelModule* module = createModule(modeS, outputFolders, &clock)) {
      g_Modules.push_back(module);
    }
  }

  std::int32_t status = kExitFailure;
  if (input.prepare(modeS) == 0 && output.prepare(modeS) == 0) {
    status = sampleLoop(input, output, clock);
  }
  if (interruptRequested()) return interruptShutdown(input, output);
  deleteModules();
  return status;
}
