// The service's entry point as a library function, so that the program, the
// test programs and benchmarks share it:
//
//   receive one CTirelInput -> set the report clock from its time stamp ->
//   run every module of g_Modules -> send the result record
//
// Module results: 0 goes on (the first such result of the run is never
// sent), 65535 consumes the record without output, anything else ends the
// loop with that value as the exit status. A failed receive or send ends it
// with status 1. SIGINT/SIGTERM: the modules are deleted (they write their
// reports), the queues are left as they are, status 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/reports/report_manager.h"
#include "service/reports/tirel_module.h"

// The module registry: owned entries, created with new, run in order and
// deleted at shutdown.
extern std::vector<CTirelModule*> g_Modules;

// Creates the service's module for mode S (modeS) or SV, with the output
// folders and the clock; nullptr registers none.
using ModuleFactory = std::function<CTirelModule*(
    bool modeS, const std::vector<std::string>& outputFolders, CReportManager* reportManager)>;

// Module result that consumes a record without output.
inline constexpr std::int32_t kSkipRecordResult = 65535;

// Runs the service on the command line "program folder...". Returns the
// process's exit status.
int runService(int argc, char** argv, const ModuleFactory& createModule, bool modeS = true);
