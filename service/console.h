// Every message of the service is one line on standard output, flushed at
// once, so that a watchdog or an operator tailing the output sees it even if
// the process is killed right after.
#pragma once

#include <string>

void printLine(const std::string& line);
// printLine(prefix + the system's text for errorNumber).
void printErrorLine(const std::string& prefix, int errorNumber);
