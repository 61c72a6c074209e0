// stress_reanalyze: recomputes a recorded archive day by day, in parallel,
// exactly as the live pipeline would (see reanalyze_run.h).
//
//   stress_reanalyze RECORDING_DIR OUT_DIR [-j N] [--days FROM..TO] [--tz ZONE] [--overwrite]
#include <string>
#include <vector>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "stress_reanalyze/reanalyze_options.h"
#include "stress_reanalyze/reanalyze_run.h"
#include "stress_reanalyze/worker_entry.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The run starts the program again as its workers (not in the usage).
  if (args.size() == 2 && args[0] == kDayWorkerArgument) runDayWorker(args[1]);
  SReanalyzeOptions options;
  std::string error;
  if (!parseReanalyzeOptions(args, options, error)) {
    printDiagnosticLine("stress_reanalyze: " + error);
    printDiagnosticLine(
        "usage: stress_reanalyze RECORDING_DIR OUT_DIR [-j N] [--days FROM..TO] [--tz ZONE] "
        "[--overwrite]");
    return kExitFailure;
  }
  return runReanalysis(options);
}
