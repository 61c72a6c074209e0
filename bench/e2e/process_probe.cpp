#include "bench/e2e/process_probe.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string procPath(pid_t pid, const char* entry) {
  return "/proc/" + std::to_string(pid) + "/" + entry;
}

// Calls visit(key, value) for each "Key: value" line of /proc/<pid>/status.
template <typename Visitor>
void readStatus(pid_t pid, Visitor visit) {
  std::ifstream status(procPath(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    long value = -1;
    if (fields >> key >> value) visit(key, value);
  }
}

}  // namespace

CMemoryFigures readMemory(pid_t pid) {
  CMemoryFigures figures;
  readStatus(pid, [&](const std::string& key, long value) {
    if (key == "VmRSS:") figures.residentKb = value;
    if (key == "VmHWM:") figures.peakResidentKb = value;
  });
  return figures;
}

long readContextSwitches(pid_t pid) {
  long total = 0;
  int found = 0;
  readStatus(pid, [&](const std::string& key, long value) {
    if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
      total += value;
      ++found;
    }
  });
  return found == 2 ? total : -1;
}

double readCpuSeconds(pid_t pid) {
  std::ifstream stat(procPath(pid, "stat"));
  std::string text;
  std::getline(stat, text);
  // The command name in parentheses may hold spaces: count fields after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long userTicks = -1;
  long systemTicks = -1;
  // Fields 3..13 come before utime (14) and stime (15).
  for (int index = 3; index <= 13 && fields >> field; ++index) {
  }
  if (!(fields >> userTicks >> systemTicks)) return -1;
  return static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool isBlockedInSystemCall(pid_t pid) {
  // "running" while on a CPU; otherwise the number of the pending call.
  std::ifstream syscall(procPath(pid, "syscall"));
  std::string first;
  return (syscall >> first) && first != "running" && first != "-1";
}
