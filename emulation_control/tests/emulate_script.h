// Running scripts/emulate.sh in tests: the script with this build's
// programs, tiny recordings, and the processes a run leaves behind.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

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

// The days the results database holds, as `result_recorder --list` tells
// them ("2024-03-07 287 00:05:00 23:55:00" a line); "" before it exists.
inline std::string storedDays(const std::string& database) {
  ChildProcess::Options options;
  options.environment = {"TZ=UTC"};
  ChildProcess list({RESULT_RECORDER_BIN, "--list", database}, options);
  list.waitToEnd();
  return list.exitCode() == 0 ? list.output() : std::string();
}

// A pipe already full when a program gets its write end: the program's
// first line of output blocks until the test drains the pipe, so the test
// knows where the program is held.
class FullPipe {
 public:
  FullPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read_ = ends[0];
    write_ = ends[1];
    ::fcntl(write_, F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '.');
    while (::write(write_, filler.data(), filler.size()) > 0) {
    }
    ::fcntl(write_, F_SETFL, 0);  // the program's writes block, not fail
  }
  ~FullPipe() {
    closeWriteEnd();
    if (read_ >= 0) ::close(read_);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;
  int writeEnd() const { return write_; }
  // Once the program has its copy: the pipe ends when the program's does.
  void closeWriteEnd() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  // All the program wrote until it (and every process it left) closed the
  // pipe, without the filler; what came by the deadline when one stays.
  std::string drain(std::chrono::milliseconds timeout = 60s) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd wait{read_, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      const ssize_t got = ::read(read_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(std::min(text.find_first_not_of('.'), text.size()));
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

}  // namespace emulatetest
