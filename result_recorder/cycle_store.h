// The stress cycles of the results database (tables cycle_settings,
// cycle_bins, cycles and cycle_residue, see results_schema.h), kept by the
// writer in the transactions that store the records: every stored record's
// SigmaR values feed one counter per node (cycle_count.h), the cycles they
// close go to the day of their end, and each node's counting state is kept
// per day, so that a writer after a kill goes on exactly where the stored
// records end.
//
// The invariant: the tables always equal counting each node's stored SigmaR
// series in time order from its first row. Records come in time order
// almost always and are counted as they come. When one is stored before
// the last counted one, or stored rows are about to be deleted, the cycles
// that the rows from its local day on made are taken back and, before the
// batch commits, that day's predecessor's state is taken up again and the
// stored rows from that day on are counted anew. Records set apart
// (superseded, rejected) are never stored and add nothing. A gap in the
// records (the event log's gap rule) closes nothing: the series goes on
// across it, as it goes on across a NaN.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/result_nodes.h"
#include "result_recorder/cycle_count.h"
#include "result_recorder/cycle_settings.h"
#include "result_recorder/event_time.h"
#include "result_recorder/sqlite_handle.h"

// "YYYY-MM-DD", the local report day of a time second in the process's TZ.
std::string localReportDay(std::int64_t sec);

class CCycleStore {
 public:
  // Reads the settings and takes up each node's newest state and the last
  // stored record. False with sqlite's or the state's reason in error.
  bool prepare(sqlite3* database, std::string& error);
  // Drops the statements (before the connection closes).
  void reset();

  // A record was just stored (its row is in results, in the open batch).
  bool stored(const STimeStamp& time, const std::array<SNodeValues, kResultNodeCount>& nodes,
              std::string& error);
  // Stored rows from the second sec on are about to be deleted.
  bool clearing(std::int64_t sec, std::string& error);
  // Before the batch commits: the recount owed and each node's state.
  bool flush(std::string& error);
  // The open batch was rolled back: takes up what is stored again.
  bool reload(std::string& error);
  // Counts every stored row anew (a database being upgraded).
  bool recountAll(std::string& error);

  const SCycleSettings& settings() const { return settings_; }

 private:
  struct SDayCache {
    std::string day;
    std::int64_t from = 0, to = 0;  // [from, to) seconds of the day
  };
  const std::string& dayOf(std::int64_t sec, SDayCache& cache) const;
  bool count(const STimeStamp& time, const double* sigmaR, std::string& error);
  bool record(int node, const SCycle& cycle, int sign, std::string& error);
  bool writeResidues(const std::string& day, std::string& error);
  bool writeBins(std::string& error);
  bool loadStates(const std::string& beforeDay, std::array<CCycleCounter, kResultNodeCount>& into,
                  std::string& error);
  bool invalidate(std::string day, const STimeStamp* exclude, std::string& error);
  bool takeBack(const std::string& day, const STimeStamp* exclude, std::string& error);
  bool settle(std::string& error);
  bool newestStored(std::string& error);

  sqlite3* database_ = nullptr;
  SCycleSettings settings_;
  std::array<CCycleCounter, kResultNodeCount> counters_;
  std::vector<SCycle> closed_;
  bool anyCounted_ = false;
  STimeStamp lastCounted_;
  std::string currentDay_;  // the day of the last counted record
  bool dayOpen_ = false;    // its state is still to be written
  bool dirty_ = false;      // stored rows from dirtyDay_ on are still to be counted
  std::string dirtyDay_;
  mutable SDayCache recordDay_;
  mutable SDayCache endDay_;
  // Changes of cycle_bins not yet written, by (node, day, range bin, mean
  // bin): a noisy day closes hundreds of thousands of cycles into a few
  // thousand bins.
  std::map<std::tuple<int, std::string, std::int64_t, std::int64_t>, std::int64_t> binChanges_;
  CSqliteStatement addBin_;
  CSqliteStatement dropEmptyBin_;
  CSqliteStatement addCycle_;
  CSqliteStatement dropCycle_;
  CSqliteStatement clearResidue_;
  CSqliteStatement addResidue_;
};

// Writes the one row of cycle_settings (a new database's).
bool writeCycleSettings(sqlite3* database, const SCycleSettings& settings, std::string& error);

// Upgrades a version-2 database inside the caller's write transaction: the
// tables of version 3 with the default settings, the cycles of the stored
// records, then user_version 3.
bool upgradeToVersion3(sqlite3* database, std::string& error);
