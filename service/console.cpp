/*
 * Writes text by its length, not up to a terminator, so embedded null bytes are output too.
 */
#include "console.h"

#include <cstdio>
#include <cstring>

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printErrorLine(const std::string& prefix, int errorNumber) {
  printLine(prefix + std::strerror(errorNumber));
}
