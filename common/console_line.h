// Every program's messages are lines on standard output, written and flushed
// at once, so that a watchdog or an operator tailing the output sees each one
// even if the process is killed right after.
#pragma once

#include <string>

// The text as it is, flushed (for a line built in pieces).
void printText(const std::string& text);
// The text and a newline, flushed.
void printLine(const std::string& line);
// printLine(prefix + the system's text for errorNumber).
void printErrorLine(const std::string& prefix, int errorNumber);
// The text and a newline on standard error, flushed (for programs whose
// standard output carries data, such as a report).
void printDiagnosticLine(const std::string& line);
