// The recorder's messages: progress on standard output, failures on standard
// error, each line starting with the program's name.
#pragma once

#include <string>

#include "common/console_line.h"
#include "result_recorder/results_writer.h"

inline void printRecorderLine(const std::string& text) { printLine("Result recorder: " + text); }

inline void printRecorderError(const std::string& text) {
  printDiagnosticLine("Result recorder: " + text);
}

// What a writer kept apart, counted apart from the rows it stored: ", N of
// an already stored time kept apart (table superseded)" and ", N that are
// no results kept apart (table rejected)", each only when N is not 0.
inline std::string keptApartText(const SWriteCounts& counts) {
  std::string text;
  if (counts.superseded > 0) {
    text += ", " + std::to_string(counts.superseded) +
            " of an already stored time kept apart (table superseded)";
  }
  if (counts.rejected > 0) {
    text +=
        ", " + std::to_string(counts.rejected) + " that are no results kept apart (table rejected)";
  }
  return text;
}
