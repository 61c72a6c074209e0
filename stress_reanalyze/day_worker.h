// One report day computed apart from the others, as the live pipeline
// would compute it: the replay's readers and pairing over the day's files,
// the stress module over the samples of the day, in their order.
//
// The readers carry a pending block from one file into the next. A worker
// that starts at the day's first file therefore needs what the run carries
// there: given (a redo, or a file the run has already passed) it is
// restored; otherwise the worker reads the file before from a fresh reader
// and takes what that leaves. Every file it reads reports what it got and
// what it handed on, so the run can check the chain and redo a day that
// guessed wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input_provider/block_reader.h"
#include "stress_reanalyze/day_plan.h"

struct SFileCarry {
  SBlockCarry m;
  SBlockCarry t;
  bool operator==(const SFileCarry&) const = default;
};

struct SFilePass {  // one file read by a worker
  std::size_t file = 0;
  SFileCarry in;
  SFileCarry out;
};

struct SDayOutcome {
  std::int64_t samples = 0;
  // Samples of the day came, then others, then the day's again (the time
  // stamps went back): the live service would write that day's protocol in
  // pieces, which a day computed apart cannot give.
  bool interleaved = false;
  double readSeconds = 0.0;     // reading and pairing
  double computeSeconds = 0.0;  // the stress module and the record file
  std::vector<SFilePass> passes;
};

// What a worker writes into its stage folder.
struct SDayStage {
  std::string folder;  // the module's output folder of the day
  std::string recordsPath() const { return folder + "/records.bin"; }
  std::string outcomePath() const { return folder + "/outcome.txt"; }
  std::string notesPath() const { return folder + "/notes.txt"; }
};

// Computes the day: the protocol goes under stage.folder, each result record
// (CTirelOutputS, raw) into recordsPath(), the report lines of the day's own
// file into notesPath(), and the outcome last into outcomePath(). False with
// a reason in error when a file could not be written.
bool computeDay(const std::vector<SRecordedFile>& files, const SReportDay& day,
                const std::optional<SFileCarry>& startCarry, const SDayStage& stage,
                std::string& error);

// Where a day starting at file firstFile begins to read when nothing tells
// what the run carries there: the file before, or further back past empty
// and missing files, which hand on what they got.
std::size_t carryStartFile(const std::vector<SRecordedFile>& files, std::size_t firstFile);

// What file `file` hands on when read from carry `in`, without computing.
SFileCarry passFile(const std::vector<SRecordedFile>& files, std::size_t file,
                    const SFileCarry& in);

bool writeOutcome(const std::string& path, const SDayOutcome& outcome);
bool readOutcome(const std::string& path, SDayOutcome& outcome);
