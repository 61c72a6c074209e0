// Running scripts/emulate.sh in tests: the script with this build's
// programs, tiny recordings, and the processes a run leaves behind.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"

namespace emulatetest {

using testsupport::ChildProcess;
using testsupport::TempDir;
using namespace std::chrono_literals;

inline const std::string kScript = EMULATE_SCRIPT;
inline const std::string kSourceDir = STRESS_SOURCE_DIR;

// Every process of a run inherits this variable, so the processes of one
// test's run can be told from everything else on the machine.
inline std::string runMarker(const TempDir& folder) { return "EMULATE_TEST_RUN=" + folder.path(); }

inline ChildProcess::Options scriptEnvironment(const std::string& marker,
                                               const std::string& zone = "UTC") {
  ChildProcess::Options options;
  options.environment = {"EMULATE_BIN_DIR=" EMULATE_BIN_DIR, "TZ=" + zone, marker};
  return options;
}

inline void generate(const std::string& folder, const std::vector<std::string>& flags) {
  std::vector<std::string> argv{MAKE_RECORDING_BIN, "--out", folder};
  argv.insert(argv.end(), flags.begin(), flags.end());
  ChildProcess generator(argv);
  ASSERT_TRUE(generator.wait(60s));
  ASSERT_EQ(0, generator.exitCode()) << generator.output();
}

// Pids of the processes whose environment holds the marker.
inline std::vector<pid_t> processesWith(const std::string& marker) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ("/proc/" + name + "/environ", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(environ), {});
    std::string::size_type start = 0;
    while (start < text.size()) {
      const std::string::size_type end = text.find('\0', start);
      if (text.compare(start, end - start, marker) == 0) {
        found.push_back(std::stoi(name));
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  closedir(proc);
  return found;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The end table's line of a day ("  2024-03-07  00:00:00 ..."), or "".
inline std::string tableLine(const std::string& output, const std::string& day) {
  for (const std::string& line : testsupport::lines(output)) {
    if (line.rfind("  " + day + "  ", 0) == 0) return line;
  }
  return {};
}

}  // namespace emulatetest
