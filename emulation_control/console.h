// Console output of emulation_control and replay_guard: every message is
// written and flushed at once, so a watcher of the output sees it while the
// program still runs.
#pragma once

#include <cstdio>
#include <string>

inline void printText(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

inline void printLine(const std::string& text) { printText(text + "\n"); }
