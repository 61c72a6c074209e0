// The ledger of a re-analysis in its output folder ("reanalyze.ledger"):
// the run's arguments and each day finished, appended (and synced) once
// the day's records are committed and its protocol is in place. A second
// run with the same arguments skips the finished days and may redo the
// others even where they left files; any other run must not write over
// days that hold results unless told to.
#pragma once

#include <set>
#include <string>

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
  // True when the ledger belonged to this same run (a resumed run).
  bool resumed() const { return resumed_; }
  bool markDone(const std::string& day, std::string& error);

 private:
  std::string path_;
  std::string identity_;
  std::set<std::string> done_;
  bool resumed_ = false;
};
