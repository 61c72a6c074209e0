// The ledger of a re-analysis in its output folder ("reanalyze.ledger"):
// the run's identity (its arguments, the recording's files and the
// program) and each day finished with its number of samples, appended (and
// synced) once the day's records are committed and its protocol is in
// place. A second run of the same identity skips the finished days that
// still hold their rows and protocol and may redo the others even where
// they left files; any other run must not write over days that hold
// results unless told to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "stress_reanalyze/day_plan.h"

// What a ledger is valid for: the recording folder, the zone and days of
// the command line, every recorded file's name, size and change time, and
// the program's own file, so that a recording that gained or changed a
// file, or another build, computes its days anew.
std::string runIdentity(const std::string& recording, const std::string& zone,
                        const std::string& days, const std::vector<SRecordedFile>& files);

class CRunLedger {
 public:
  // Reads the ledger of outDir if it was written for these arguments
  // (identity) and the run may resume it; any other ledger is left as it
  // is until begin() starts a new one.
  void open(const std::string& outDir, const std::string& identity, bool mayResume);
  // Starts a new ledger unless this run resumes its own. False with the
  // reason in error when it cannot be written.
  bool begin(std::string& error);
  bool isDone(const std::string& day) const { return done_.count(day) != 0; }
  // The samples the ledger noted for a finished day (-1: not noted).
  std::int64_t doneSamples(const std::string& day) const;
  // True when the ledger belonged to this same run (a resumed run).
  bool resumed() const { return resumed_; }
  bool markDone(const std::string& day, std::int64_t samples, std::string& error);

 private:
  std::string path_;
  std::string identity_;
  std::map<std::string, std::int64_t> done_;
  bool resumed_ = false;
};
