// What the run hands a worker process (the program started again with
// "--day-worker STAGE"): the recorded files, the day and the carry it starts
// from, in the file "job.txt" of the day's stage folder. The worker reads
// nothing of the run but this file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stress_reanalyze/day_plan.h"
#include "stress_reanalyze/day_worker.h"

struct SDayJob {
  std::vector<SRecordedFile> files;
  SReportDay day;
  std::optional<SFileCarry> startCarry;
};

std::string dayJobPath(const SDayStage& stage);

// False with the reason in error (a path with a line break cannot be
// handed on; a file that cannot be written).
bool writeDayJob(const SDayStage& stage, const SDayJob& job, std::string& error);
bool readDayJob(const SDayStage& stage, SDayJob& job, std::string& error);
