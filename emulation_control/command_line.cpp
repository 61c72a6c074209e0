#include "emulation_control/command_line.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Digits only: no sign, no blanks, nothing after the number.
bool parsePositivePid(const char* word, pid_t& pid) {
  const char* end = word + std::strlen(word);
  if (word == end) return false;
  for (const char* c = word; c != end; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  std::int32_t value = 0;
  const auto [stop, error] = std::from_chars(word, end, value);
  if (error != std::errc() || stop != end || value <= 0) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

}  // namespace

CControlCommandLine parseControlCommandLine(int argc, const char* const* argv, pid_t ownPid) {
  CControlCommandLine result;
  const int pairs = argc > 1 ? (argc - 1) / 2 : 0;
  if (pairs > kMaxWatchedProcesses) {
    result.error = "at most " + std::to_string(kMaxWatchedProcesses) +
                   " processes can be watched, " + std::to_string(pairs) + " given";
    return result;
  }
  for (int k = 0; k < pairs; ++k) {
    const char* pidWord = argv[1 + 2 * k];
    pid_t pid = 0;
    if (!parsePositivePid(pidWord, pid)) {
      result.processes.clear();
      result.error = std::string("not a process id: \"") + pidWord + "\"";
      return result;
    }
    if (pid == 1 || pid == ownPid) {
      result.processes.clear();
      result.error = std::string("not a process to watch: \"") + pidWord + "\" (" +
                     (pid == 1 ? "the init process" : "emulation_control itself") + ")";
      return result;
    }
    result.processes.push_back({pid, argv[2 + 2 * k]});
  }
  return result;
}
