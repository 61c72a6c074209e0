/*
 * Keeps the cycle tables in step with the rows of the results table. count() feeds records in time
 * order to one counter per node, and record() books the cycles that close: bin changes gather in
 * memory, large cycles go straight to their table, and flush() writes the bins and residue. A
 * record out of order, or a clearing, makes invalidate() remove the counts from that day on and
 * set dirty_; settle() later recounts those days from the stored rows. prepare() must succeed
 * before records are passed in.
 */
#include "result_recorder/cycle_store.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

#include "result_recorder/results_schema.h"

namespace {

// The newest state of each node: its rows of the newest day before this.
constexpr const char* kAfterEveryDay = "~";

// Reads of the stored rows go this far before a day's first second, so a
// midnight that daylight saving moves cannot hide the day's first rows
// (rows of earlier days are skipped by their day).
constexpr std::int64_t kDayStartMarginSec = 3 * 3600;

// The length is passed because a string_view need not end in a NUL. SQLITE_STATIC avoids a copy:
// the text belongs to the kResultNodes table, not to the local view.
void bindNode(sqlite3_stmt* statement, int index, int node) {
  const std::string_view name = kResultNodes[node].sigmaRName;
  sqlite3_bind_text(statement, index, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

// Resets after the step so the statement can be bound and run again; the result is taken first.
bool stepDone(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

int nodeIndex(std::string_view name) {
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (kResultNodes[n].sigmaRName == name) return n;
  }
  return -1;
}

// The first second to read for the rows of day and after it.
std::int64_t readFrom(const std::string& day) {
  int year = 0;
  int month = 0;
  int mday = 0;
  // An empty day, as recountAll() sets it, or one that does not parse means reading the whole
  // table.
  if (day.empty() || std::sscanf(day.c_str(), "%d-%d-%d", &year, &month, &mday) != 3) {
    return std::numeric_limits<std::int64_t>::min();
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = mday;
  // Lets mktime() find out whether daylight saving applies on that day.
  local.tm_isdst = -1;
  const std::time_t start = std::mktime(&local);
  // Starting too early merely costs time, because the callers skip rows of earlier days; starting
  // too late would lose rows.
  if (start == static_cast<std::time_t>(-1)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(start) - kDayStartMarginSec;
}

// Every stored row from fromSec on, in time order, with its SigmaR values
// (NaN for NULL); visit returns false to stop. False with error.
bool forEachStoredRow(sqlite3* database, std::int64_t fromSec,
                      const std::function<bool(const STimeStamp&, const double*)>& visit,
                      std::string& error) {
  std::string sql = "SELECT time_s, time_ns";
  // The node columns follow the two time columns, so node n is read from column 2 + n below.
  for (int n = 0; n < kResultNodeCount; ++n) sql += ", \"" + sigmaRColumn(n) + "\"";
  sql += " FROM results WHERE time_s >= ?1 ORDER BY time_s, time_ns";
  CSqliteStatement select = prepareSqlite(database, sql, error);
  if (!select) return false;
  sqlite3_stmt* row = select.get();
  sqlite3_bind_int64(row, 1, fromSec);
  std::array<double, kResultNodeCount> values{};
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
    const STimeStamp time{sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
    for (int n = 0; n < kResultNodeCount; ++n) {
      // sqlite3_column_double() would turn NULL into 0, which would look like a real stress value
      // to the counter.
      values[n] = sqlite3_column_type(row, 2 + n) == SQLITE_NULL
                      ? std::nan("")
                      : sqlite3_column_double(row, 2 + n);
    }
    // A visitor that stops early ends the read successfully. One that stops because it failed must
    // therefore report that through a string of its own, as takeBack() and settle() do.
    if (!visit(time, values.data())) return true;
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database);
    return false;
  }
  return true;
}

}  // namespace

// The zero-padded form makes text order equal date order, which the day comparisons here and in
// the SQL depend on. The fallback text sorts before real dates.
std::string localReportDay(std::int64_t sec) {
  const std::time_t time = static_cast<std::time_t>(sec);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return "0000-00-00";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

// The returned reference points into cache and changes with the next call on the same cache.
// Record times use recordDay_ and cycle ends use endDay_, so neither disturbs the other; callers
// that need the day for longer copy it.
const std::string& CCycleStore::dayOf(std::int64_t sec, SDayCache& cache) const {
  if (!cache.day.empty() && sec >= cache.from && sec < cache.to) return cache.day;
  cache.day = localReportDay(sec);
  // The day's seconds, so that the next records of the day need no
  // conversion; where the zone makes that doubtful, just this second.
  const std::time_t time = static_cast<std::time_t>(sec);
  std::tm start{};
  localtime_r(&time, &start);
  std::tm next = start;
  start.tm_hour = start.tm_min = start.tm_sec = 0;
  start.tm_isdst = -1;
  // mktime() normalizes the date, so 31 January plus one becomes 1 February. Adding 86400 seconds
  // instead would miss midnight on days of 23 or 25 hours.
  next.tm_mday += 1;
  next.tm_hour = next.tm_min = next.tm_sec = 0;
  next.tm_isdst = -1;
  cache.from = static_cast<std::int64_t>(std::mktime(&start));
  cache.to = static_cast<std::int64_t>(std::mktime(&next));
  if (!(cache.from <= sec && sec < cache.to) || localReportDay(cache.from) != cache.day ||
      localReportDay(cache.to - 1) != cache.day) {
    cache.from = sec;
    cache.to = sec + 1;
  }
  return cache.day;
}

// Finalizes the statements, which has to happen before their connection can close. Bin changes not
// yet written are dropped, so flush() must come first if they matter.
void CCycleStore::reset() {
  for (CSqliteStatement* statement :
       {&addBin_, &dropEmptyBin_, &addCycle_, &dropCycle_, &clearResidue_, &addResidue_}) {
    statement->reset();
  }
  binChanges_.clear();
  database_ = nullptr;
}

// Reads the settings before anything else, because reload() builds the counters with the gate and
// record() divides by the bin width.
bool CCycleStore::prepare(sqlite3* database, std::string& error) {
  reset();
  database_ = database;
  {
    CSqliteStatement select =
        prepareSqlite(database, "SELECT gate, significant, bin FROM cycle_settings", error);
    if (!select) return false;
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
      error = "table cycle_settings holds no row";
      return false;
    }
    settings_ = {sqlite3_column_double(select.get(), 0), sqlite3_column_double(select.get(), 1),
                 sqlite3_column_double(select.get(), 2)};
    // The negated comparisons also refuse NaN.
    if (!(settings_.gate >= 0) || !(settings_.bin > 0) || !(settings_.significant >= 0)) {
      error = "table cycle_settings holds no usable settings";
      return false;
    }
  }
  // The upsert adds the change to an existing bin, so a negative change subtracts: a count of 3
  // with change -2 becomes 1.
  addBin_ =
      prepareSqlite(database,
                    "INSERT INTO cycle_bins (node, day, range_bin, mean_bin, count)"
                    " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (node, day, range_bin, mean_bin)"
                    " DO UPDATE SET count = count + excluded.count",
                    error);
  dropEmptyBin_ = prepareSqlite(database,
                                "DELETE FROM cycle_bins WHERE node = ?1 AND day = ?2"
                                " AND range_bin = ?3 AND mean_bin = ?4 AND count <= 0",
                                error);
  addCycle_ = prepareSqlite(database,
                            "INSERT INTO cycles (node, day, range, mean, start_s, start_ns, end_s,"
                            " end_ns) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                            error);
  // Shares the parameter numbers of addCycle_, so record() can bind the times once for either. A
  // cycle is recognised by its node and the times of its two turning points.
  dropCycle_ = prepareSqlite(database,
                             "DELETE FROM cycles WHERE node = ?1 AND end_s = ?7 AND end_ns = ?8"
                             " AND start_s = ?5 AND start_ns = ?6",
                             error);
  // Clearing first lets the residue of one day be written repeatedly, as after several flushes,
  // without leftover rows from a longer earlier state.
  clearResidue_ =
      prepareSqlite(database, "DELETE FROM cycle_residue WHERE node = ?1 AND day = ?2", error);
  addResidue_ = prepareSqlite(database,
                              "INSERT INTO cycle_residue (node, day, seq, value, time_s, time_ns,"
                              " confirmed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                              error);
  if (!addBin_ || !dropEmptyBin_ || !addCycle_ || !dropCycle_ || !clearResidue_ || !addResidue_) {
    return false;
  }
  return reload(error);
}

// Discards the counting state in memory and takes it from the database again. It relies on the
// newest residue being the state after the newest stored row, as flush() leaves it; rows in
// between are not recounted here.
bool CCycleStore::reload(std::string& error) {
  binChanges_.clear();
  dirty_ = false;
  dayOpen_ = false;
  if (!database_) return true;
  // The "~" sorts after digits, so "day < ?1" holds for stored dates and the newest residue is
  // found.
  return loadStates(kAfterEveryDay, counters_, error) && newestStored(error);
}

bool CCycleStore::newestStored(std::string& error) {
  CSqliteStatement select = prepareSqlite(
      database_, "SELECT time_s, time_ns FROM results ORDER BY time_s DESC, time_ns DESC LIMIT 1",
      error);
  if (!select) return false;
  const int rc = sqlite3_step(select.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database_);
    return false;
  }
  // With an empty results table nothing counts as earlier, so stored() accepts a first record of
  // whatever time.
  anyCounted_ = rc == SQLITE_ROW;
  if (anyCounted_) {
    lastCounted_ = {sqlite3_column_int64(select.get(), 0), sqlite3_column_int64(select.get(), 1)};
    currentDay_ = dayOf(lastCounted_.sec, recordDay_);
  }
  return true;
}

// Rebuilds the counters as they stood before beforeDay. The newest day is looked up per node, so
// nodes may resume from different days; the comparison is strict, so a state saved on beforeDay
// itself is not used.
bool CCycleStore::loadStates(const std::string& beforeDay,
                             std::array<CCycleCounter, kResultNodeCount>& into,
                             std::string& error) {
  into.fill(CCycleCounter(settings_.gate));
  CSqliteStatement select = prepareSqlite(
      database_,
      "SELECT node, value, time_s, time_ns, confirmed FROM cycle_residue AS r"
      " WHERE day = (SELECT max(day) FROM cycle_residue WHERE node = r.node AND day < ?1)"
      " ORDER BY node, seq",
      error);
  if (!select) return false;
  bindText(select.get(), 1, beforeDay);
  std::array<std::vector<SResiduePoint>, kResultNodeCount> rows;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    const int node = nodeIndex(name == nullptr ? "" : name);
    if (node < 0) continue;  // no node of ours: nothing counts it
    rows[node].push_back(
        {{sqlite3_column_double(select.get(), 1),
          {sqlite3_column_int64(select.get(), 2), sqlite3_column_int64(select.get(), 3)}},
         sqlite3_column_int(select.get(), 4) != 0});
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(database_);
    return false;
  }
  for (int n = 0; n < kResultNodeCount; ++n) {
    // Rows that the counter refuses end the load, since counting on from a wrong state would
    // corrupt later cycles.
    if (!into[n].restore(rows[n])) {
      error = "the stored counting state of " + std::string(kResultNodes[n].sigmaRName) +
              " (table cycle_residue) is no state of the counter";
      return false;
    }
  }
  return true;
}

// Books a closed cycle with sign 1 or takes it back with -1. The day is that of the cycle's end,
// not of the record that closed it, so a cycle can land on an earlier day than the one being
// counted; takeBack() exists for that case.
bool CCycleStore::record(int node, const SCycle& cycle, int sign, std::string& error) {
  const std::string& day = dayOf(cycle.end.sec, endDay_);
  const auto rangeBin = static_cast<std::int64_t>(std::floor(cycle.range / settings_.bin));
  // floor() also keeps negative means in bins of equal width: mean -3 with bin 5 gives -1, where
  // truncation would give 0 and merge it with the means from 0 to 5.
  const auto meanBin = static_cast<std::int64_t>(std::floor(cycle.mean / settings_.bin));
  binChanges_[{node, day, rangeBin, meanBin}] += sign;
  // With the threshold at 50, a range of 49.9 lives in its bin alone, while 50 gets a bin entry
  // and a row of its own.
  if (cycle.range < settings_.significant) return true;
  {
    sqlite3_stmt* statement = sign > 0 ? addCycle_.get() : dropCycle_.get();
    bindNode(statement, 1, node);
    if (sign > 0) {
      bindText(statement, 2, day);
      sqlite3_bind_double(statement, 3, cycle.range);
      sqlite3_bind_double(statement, 4, cycle.mean);
    }
    sqlite3_bind_int64(statement, 5, cycle.start.sec);
    sqlite3_bind_int64(statement, 6, cycle.start.nsec);
    sqlite3_bind_int64(statement, 7, cycle.end.sec);
    sqlite3_bind_int64(statement, 8, cycle.end.nsec);
    if (!stepDone(statement)) {
      error = sqlite3_errmsg(database_);
      return false;
    }
  }
  return true;
}

// The changes are cleared once all of them are written, so after a success a second call adds
// nothing twice.
bool CCycleStore::writeBins(std::string& error) {
  for (const auto& [key, change] : binChanges_) {
    // A cycle booked and taken back between two writes cancels out and needs no statement.
    if (change == 0) continue;
    const auto& [node, day, rangeBin, meanBin] = key;
    for (sqlite3_stmt* statement : {addBin_.get(), dropEmptyBin_.get()}) {
      bindNode(statement, 1, node);
      bindText(statement, 2, day);
      sqlite3_bind_int64(statement, 3, rangeBin);
      sqlite3_bind_int64(statement, 4, meanBin);
    }
    // The change is added before the delete looks at the count: a bin of 2 with change -2 first
    // becomes 0 and is then removed.
    sqlite3_bind_int64(addBin_.get(), 5, change);
    // A bin that cycles taken back emptied goes.
    if (!stepDone(addBin_.get()) || (change < 0 && !stepDone(dropEmptyBin_.get()))) {
      error = sqlite3_errmsg(database_);
      return false;
    }
  }
  binChanges_.clear();
  return true;
}

bool CCycleStore::writeResidues(const std::string& day, std::string& error) {
  for (int n = 0; n < kResultNodeCount; ++n) {
    bindNode(clearResidue_.get(), 1, n);
    bindText(clearResidue_.get(), 2, day);
    bool ok = stepDone(clearResidue_.get());
    const std::vector<SResiduePoint> rows = counters_[n].state();
    // Numbering from 0 preserves the order of the points, which loadStates() needs to restore
    // them.
    for (std::size_t seq = 0; ok && seq < rows.size(); ++seq) {
      sqlite3_stmt* add = addResidue_.get();
      bindNode(add, 1, n);
      bindText(add, 2, day);
      sqlite3_bind_int64(add, 3, static_cast<std::int64_t>(seq));
      sqlite3_bind_double(add, 4, rows[seq].point.value);
      sqlite3_bind_int64(add, 5, rows[seq].point.time.sec);
      sqlite3_bind_int64(add, 6, rows[seq].point.time.nsec);
      sqlite3_bind_int(add, 7, rows[seq].confirmed ? 1 : 0);
      ok = stepDone(add);
    }
    if (!ok) {
      error = sqlite3_errmsg(database_);
      return false;
    }
  }
  return true;
}

// Expects times that do not go back; stored() and the ordered read in settle() see to that.
bool CCycleStore::count(const STimeStamp& time, const double* sigmaR, std::string& error) {
  const std::string& day = dayOf(time.sec, recordDay_);
  // This must happen before the counters take the new record: on the first record of 4 May they
  // still hold the state that belongs to 3 May. After a flush() dayOpen_ is false and that state
  // is already stored, so nothing is written again.
  if (dayOpen_ && day != currentDay_) {
    // The state after the day's last record, where a recount of the next
    // day starts.
    if (!writeResidues(currentDay_, error)) return false;
  }
  if (!dayOpen_ || day != currentDay_) currentDay_ = day;
  dayOpen_ = true;
  anyCounted_ = true;
  lastCounted_ = time;
  for (int n = 0; n < kResultNodeCount; ++n) {
    // closed_ is a shared buffer, emptied per node so that cycles of one node are not booked for
    // the next.
    closed_.clear();
    counters_[n].add(sigmaR[n], time, closed_);
    for (const SCycle& cycle : closed_) {
      if (!record(n, cycle, 1, error)) return false;
    }
  }
  return true;
}

// Takes one of three paths: leave the record to a recount already owed, start a recount because it
// is older than the last one counted, or count it at once. The first two expect the row to be in
// the results table, where settle() will find it.
bool CCycleStore::stored(const STimeStamp& time,
                         const std::array<SNodeValues, kResultNodeCount>& nodes,
                         std::string& error) {
  if (dirty_) {
    // A copy, because settle() moves recordDay_ on to other days.
    const std::string day = dayOf(time.sec, recordDay_);
    if (day >= dirtyDay_) return true;  // the recount owed counts it
    // The owed recount starts too late for this record. It is done first, so that counters_ and
    // the tables agree again before invalidate() compares them. The time is passed along because
    // this row is stored but was never counted.
    return settle(error) && invalidate(day, &time, error);
  }
  if (anyCounted_ && time < lastCounted_) {
    return invalidate(dayOf(time.sec, recordDay_), &time, error);
  }
  std::array<double, kResultNodeCount> values;
  for (int n = 0; n < kResultNodeCount; ++n) values[n] = nodes[n].sigmaR;
  return count(time, values.data(), error);
}

// Has to run while the rows from sec on are still stored, because takeBack() may need to replay
// them. Days that already await a recount need nothing: settle() will count whatever rows remain.
bool CCycleStore::clearing(std::int64_t sec, std::string& error) {
  const std::string day = dayOf(sec, recordDay_);
  if (dirty_) {
    if (day >= dirtyDay_) return true;
    if (!settle(error)) return false;
  }
  if (!anyCounted_ || sec > lastCounted_.sec) return true;  // nothing counted from there on
  return invalidate(day, nullptr, error);
}

// Settling comes first because the recount itself adds to binChanges_. Clearing dayOpen_ marks the
// residue as stored; the next record opens the day again, and its state then replaces this one.
bool CCycleStore::flush(std::string& error) {
  if (dirty_ && !settle(error)) return false;
  if (!writeBins(error)) return false;
  if (dayOpen_) {
    if (!writeResidues(currentDay_, error)) return false;
    dayOpen_ = false;
  }
  return true;
}

// An empty dirtyDay_ sorts before every date, so counting starts from fresh counters and the first
// stored row. Existing counts are not deleted here, so the tables are expected to hold none.
bool CCycleStore::recountAll(std::string& error) {
  dirty_ = true;
  dirtyDay_.clear();
  return flush(error);
}

// The day is taken by value since callers may pass the string of a day cache, which the work below
// overwrites.
bool CCycleStore::invalidate(std::string day, const STimeStamp* exclude, std::string& error) {
  if (dayOpen_) {
    if (!writeResidues(currentDay_, error)) return false;
    dayOpen_ = false;
  }
  // Both must precede the DELETE. takeBack() needs the counters and residues as they are, and bin
  // changes still in memory for the removed days would otherwise be written afterwards and be
  // counted double by the recount.
  if (!takeBack(day, exclude, error) || !writeBins(error)) return false;
  // The day comes from localReportDay() by way of dayOf(), so it is a plain date and can stand in
  // the SQL text.
  const std::string from = " WHERE day >= '" + day + "'";
  if (!execSqlite(database_,
                  "DELETE FROM cycle_bins" + from + "; DELETE FROM cycles" + from +
                      "; DELETE FROM cycle_residue" + from,
                  error)) {
    return false;
  }
  dirty_ = true;
  dirtyDay_ = day;
  return true;
}

// An example: a record of 4 May closes a cycle whose turning points both lie on 3 May, so record()
// files it under 3 May. Deleting from 4 May on would leave it there, and the recount would file it
// again.
bool CCycleStore::takeBack(const std::string& day, const STimeStamp* exclude, std::string& error) {
  // The cycles of the rows from day on went to the day of their end; those
  // whose end lies before day closed two turning points of the state that
  // day started from. They are found by counting the stored rows again from
  // that state, until its points before day are those the newest state
  // still holds: no more of them can close after that.
  std::array<CCycleCounter, kResultNodeCount> replay;
  if (!loadStates(day, replay, error)) return false;
  // Lists the times of the state's points that lie before day; two states agree on that part when
  // these lists are equal.
  const auto pointsBefore = [&](const CCycleCounter& counter) {
    std::vector<STimeStamp> times;
    for (const SResiduePoint& row : counter.state()) {
      if (dayOf(row.point.time.sec, endDay_) < day) times.push_back(row.point.time);
    }
    return times;
  };
  std::array<std::vector<STimeStamp>, kResultNodeCount> target;
  std::array<bool, kResultNodeCount> done{};
  int undone = 0;
  for (int n = 0; n < kResultNodeCount; ++n) {
    // counters_ must still be the state after the last counted record, since it tells which early
    // points were never used up.
    target[n] = pointsBefore(counters_[n]);
    done[n] = pointsBefore(replay[n]) == target[n];
    if (!done[n]) ++undone;
  }
  // No early point has gone since, so there is nothing to take back and no row is read.
  if (undone == 0) return true;
  constexpr std::int64_t kCheckEvery = 1024;
  std::int64_t rows = 0;
  std::string failure;
  const bool read = forEachStoredRow(
      database_, readFrom(day),
      [&](const STimeStamp& time, const double* sigmaR) {
        // The replay must see exactly what the counters saw: not the excluded new row, and not the
        // earlier rows that the margin of readFrom() lets in.
        if ((exclude != nullptr && time == *exclude) || dayOf(time.sec, recordDay_) < day) {
          return true;
        }
        const bool check = ++rows % kCheckEvery == 0;
        for (int n = 0; n < kResultNodeCount; ++n) {
          if (done[n]) continue;
          closed_.clear();
          replay[n].add(sigmaR[n], time, closed_);
          for (const SCycle& cycle : closed_) {
            // Cycles that end on day or later are left alone; the DELETE in invalidate() removes
            // them.
            if (dayOf(cycle.end.sec, endDay_) < day && !record(n, cycle, -1, failure)) {
              return false;
            }
          }
          // Comparing builds a list of points, which is too costly per row. It is done when a
          // cycle has closed, and otherwise after every 1024 replayed rows.
          if ((check || !closed_.empty()) && pointsBefore(replay[n]) == target[n]) {
            done[n] = true;
            --undone;
          }
        }
        return undone > 0;
      },
      error);
  // A visitor stopped by an error looks like an ordinary early stop to forEachStoredRow(), so
  // failure decides.
  if (!failure.empty()) error = failure;
  return read && failure.empty();
}

// Counts the stored rows from dirtyDay_ on once more, starting from the last state before that
// day. The bin changes stay in memory until the next writeBins().
bool CCycleStore::settle(std::string& error) {
  if (!loadStates(dirtyDay_, counters_, error)) return false;
  dirty_ = false;
  // Otherwise the first recounted row of another day would make count() store the state just
  // loaded under the old currentDay_.
  dayOpen_ = false;
  std::string failure;
  const bool read = forEachStoredRow(
      database_, readFrom(dirtyDay_),
      [&](const STimeStamp& time, const double* sigmaR) {
        if (dayOf(time.sec, recordDay_) < dirtyDay_) return true;
        return count(time, sigmaR, failure);
      },
      error);
  if (!failure.empty()) error = failure;
  if (!read || !failure.empty()) return false;
  if (dayOpen_) {
    if (!writeResidues(currentDay_, error)) return false;
    dayOpen_ = false;
  }
  // Rows may have been removed, perhaps all from dirtyDay_ on, so the last counted time is taken
  // from the table and not from the loop.
  return newestStored(error);
}

bool writeCycleSettings(sqlite3* database, const SCycleSettings& settings, std::string& error) {
  char sql[160];
  // 17 significant digits bring back the same double when read. Such a number takes at most 24
  // characters, so three of them and about 65 of text fit in 160.
  std::snprintf(sql, sizeof sql,
                "INSERT INTO cycle_settings (gate, significant, bin) VALUES (%.17g, %.17g, %.17g)",
                settings.gate, settings.significant, settings.bin);
  return execSqlite(database, sql, error);
}

bool upgradeToVersion3(sqlite3* database, std::string& error) {
  if (!execSqlite(database, createVersion3TablesSql(), error) ||
      !writeCycleSettings(database, kDefaultCycleSettings, error)) {
    return false;
  }
  CCycleStore store;
  // prepare() reads the settings row, so it can only follow writeCycleSettings(). recountAll()
  // then fills the new tables from the records already stored.
  if (!store.prepare(database, error) || !store.recountAll(error)) return false;
  store.reset();
  // Set last, so a failure in an earlier step leaves the old version number in place.
  return execSqlite(database, "PRAGMA user_version = 3", error);
}
