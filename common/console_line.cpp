/*
 * Hands whole strings to stdio by length, so zero bytes inside a text are written too, then
 * flushes the stream; error lines take the same path through printLine.
 */
#include "common/console_line.h"

#include <cstdio>
#include <cstring>

void printText(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printErrorLine(const std::string& prefix, int errorNumber) {
  printLine(prefix + std::strerror(errorNumber));
}

void printDiagnosticLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
