// emulation_control: watchdog of an emulation run. Given the process ids of
// the replay program, the service and the output receiver, it stops them all
// together as soon as one of them ends or the operator presses Ctrl-C, and
// then empties and removes the service's input queue.
//
//   emulation_control pid name [pid name [pid name]]
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "emulation_control/command_line.h"
#include "emulation_control/watchdog.h"

int main(int argc, char** argv) {
  const CControlCommandLine commandLine = parseControlCommandLine(argc, argv, getpid());
  if (!commandLine.error.empty()) {
    printLine("incorrect input parameters");
    printLine(commandLine.error);
    printLine("usage:");
    printLine(std::string(argv[0]) + " pid name [pid name [pid name]]");
    return kExitFailure;
  }

  CEmulationControl control(commandLine.processes);
  control.announce(commandLine.processes);
  if (!control.installInterruptHandler()) {
    printLine(std::string("failed to set interrupt handler, error: ") + std::strerror(errno));
    return kExitFailure;
  }
  printLine("");
  return control.watch();
}
