// The worker side of the re-analysis: the program started again by the run
// with "--day-worker STAGE". It computes the day its stage folder names and
// ends the process: no code of the run, no database connection, no
// exception leaves it.
#pragma once

#include <string>

// The hidden first argument that makes the program a worker.
inline constexpr const char* kDayWorkerArgument = "--day-worker";

// Computes the day of the stage folder and ends the process: exit 0 once
// its outcome is written, 1 otherwise (the reason on standard error).
[[noreturn]] void runDayWorker(const std::string& stageFolder) noexcept;
