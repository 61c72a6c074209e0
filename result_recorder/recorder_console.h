// The recorder's messages: progress on standard output, failures on standard
// error, each line starting with the program's name.
#pragma once

#include <string>

#include "common/console_line.h"

inline void printRecorderLine(const std::string& text) { printLine("Result recorder: " + text); }

inline void printRecorderError(const std::string& text) {
  printDiagnosticLine("Result recorder: " + text);
}
