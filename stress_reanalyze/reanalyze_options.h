// The command line of stress_reanalyze:
//
//   stress_reanalyze RECORDING_DIR OUT_DIR [-j N] [--days FROM..TO] [--tz ZONE] [--overwrite]
#pragma once

#include <string>
#include <vector>

struct SReanalyzeOptions {
  std::string recordingDir;
  std::string outDir;
  int workers = 0;       // 0: one per core
  std::string firstDay;  // YYYY-MM-DD, empty for the first recorded day
  std::string lastDay;   // YYYY-MM-DD, empty for the last recorded day
  std::string zone;      // empty: the process's TZ
  bool overwrite = false;
};

// False with the reason in error for anything that is not the command line
// above (a day that is no calendar date, a range that runs backwards, a zone
// the C library does not know, -j not a number from 1 to 256).
bool parseReanalyzeOptions(const std::vector<std::string>& args, SReanalyzeOptions& options,
                           std::string& error);
