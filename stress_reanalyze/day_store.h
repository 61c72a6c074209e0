// Storing a computed day, in time order with the others: its records, read
// from the worker's record file, go through the results writer in one
// transaction (which replaces what was stored of the day); once they are
// committed the day's protocol is put in place in its month folder, then
// the ledger notes the day done and the worker's report lines are shown.
// A day not written keeps what was stored of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/file_descriptor.h"
#include "result_recorder/results_writer.h"
#include "stress_reanalyze/day_plan.h"
#include "stress_reanalyze/day_worker.h"
#include "stress_reanalyze/reanalyze_progress.h"
#include "stress_reanalyze/run_ledger.h"

enum class EDayStored {
  kStored,
  kNotWritten,     // the day, for the reason given: the run goes on
  kRunCannotGoOn,  // the database or the ledger refused: the run ends
  kInterrupted,    // a signal came: rolled back
};

// The day's protocol relative to the output folder, as the service names
// it: "qbx1_YYYY_MM/qbx1_YYYY_MM_DD_TirelS.trl".
std::string protocolPath(const std::string& day);

class CDayStore {
 public:
  // outFolder: the opened output folder (outDir names it in messages).
  CDayStore(CResultsWriter& writer, CRunLedger& ledger, CProgressLine& progress,
            const CFileDescriptor& outFolder, const std::string& outDir)
      : writer_(writer),
        ledger_(ledger),
        progress_(progress),
        outFolder_(outFolder),
        outDir_(outDir) {}

  // Stores the day the worker computed into `stage`; `betweenChunks` runs
  // between chunks of records (the run looks at its workers there). The
  // reason in failure unless stored or interrupted.
  EDayStored store(const SReportDay& day, const SDayOutcome& outcome, const SDayStage& stage,
                   const std::function<void()>& betweenChunks, std::string& failure);

  std::int64_t storedSamples() const { return storedSamples_; }
  double storeSeconds() const { return storeSeconds_; }

 private:
  EDayStored storeRecords(const SDayOutcome& outcome, const SDayStage& stage,
                          const std::function<void()>& betweenChunks, std::string& failure);
  bool placeProtocol(const SReportDay& day, const SDayStage& stage, std::string& failure);

  CResultsWriter& writer_;
  CRunLedger& ledger_;
  CProgressLine& progress_;
  const CFileDescriptor& outFolder_;
  const std::string& outDir_;
  std::int64_t storedSamples_ = 0;
  double storeSeconds_ = 0.0;
};
