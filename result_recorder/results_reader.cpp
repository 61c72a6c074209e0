#include "result_recorder/results_reader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/calendar.h"
#include "result_recorder/database_file.h"
#include "result_recorder/event_rebuild.h"
#include "result_recorder/event_table.h"
#include "result_recorder/results_schema.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr long long kMmapBytes = 1LL << 30;

double columnValue(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return sqlite3_column_double(statement, column);
}

void readRow(sqlite3_stmt* select, SResultRow& row) {
  row.sec = sqlite3_column_int64(select, 0);
  row.nsec = sqlite3_column_int64(select, 1);
  int column = 2;
  for (SNodeValues& node : row.nodes) {
    node.sigmaB = columnValue(select, column++);
    node.sigmaR = columnValue(select, column++);
    node.exceeded = sqlite3_column_int(select, column++);
  }
}

class CEventList final : public IEventSink {
 public:
  explicit CEventList(std::vector<SLimitEvent>& events) : events_(events) {}
  bool opened(SLimitEvent& event) override {
    event.id = static_cast<std::int64_t>(events_.size()) + 1;
    events_.push_back(event);
    return true;
  }
  bool closed(const SLimitEvent& event) override {
    events_[static_cast<std::size_t>(event.id - 1)] = event;
    return true;
  }

 private:
  std::vector<SLimitEvent>& events_;
};

bool overlaps(const SLimitEvent& event, std::int64_t fromSec, std::int64_t toSec, int node) {
  if (node >= 0 && event.node != node) return false;
  if (event.start.sec >= toSec) return false;
  return event.active() || event.end.sec > fromSec ||
         (event.end.sec == fromSec && event.end.nsec > 0);
}

// The name of the local day of a stored second and the end of that day;
// returns its start (sec itself for no calendar day). SQLite's dates, which
// named the days before, end at year 9999: records later than that are no
// calendar day, named "", and run to the end.
std::int64_t nameDay(std::int64_t sec, std::string& name, std::int64_t& end) {
  const auto day = localDayOf(sec);
  if (day && day->year >= 0 && day->year <= 9999) {
    name = day->text();
    end = day->end;
    return day->start;
  }
  name.clear();
  end = std::numeric_limits<std::int64_t>::max();
  return sec;
}

bool earlier(const SLimitEvent& a, const SLimitEvent& b) {
  return std::tie(a.start.sec, a.start.nsec, a.id) < std::tie(b.start.sec, b.start.nsec, b.id);
}

}  // namespace

bool CResultsReader::open(const std::string& path, std::string& error, EFileMapping mapping) {
  statements_.attach(nullptr, path);  // until it is open, every read names path
  database_.reset();
  version1_ = false;
  version4_ = false;
  derived_ = false;
  derivedEvents_.clear();
  SDatabaseFile checked;
  if (!checkDatabaseFile(path, EDatabaseAccess::kRead, checked, error)) return false;
  if (checked.readImmutable) {
    // No "-shm" exists, so no recorder has it open (it writes through one):
    // the file alone is the database.
    database_ = openSqlite(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error, path);
  } else {
    database_ = openSqlite(path, SQLITE_OPEN_READONLY, error);
  }
  if (!database_) return false;
  statements_.attach(database_.get(), path);
  sqlite3_busy_timeout(database_.get(), kBusyTimeoutMs);
  // Reads map the file instead of copying each page into the cache: a day
  // of one node walks every page of the day's rows.
  std::string ignored;
  const long long mapped = mapping == EFileMapping::kMapped ? kMmapBytes : 0;
  execSqlite(database_.get(), "PRAGMA mmap_size = " + std::to_string(mapped), ignored);
  switch (checkResultsSchema(database_.get(), path, error)) {
    case ESchemaState::kOurs:
      version4_ = true;
      return true;
    case ESchemaState::kVersion2:  // read as it is: what later versions add
    case ESchemaState::kVersion3:  // comes with its upgrade
      return true;
    case ESchemaState::kVersion1:
      version1_ = true;
      return true;
    case ESchemaState::kEmpty:
      error = path + ": not a results database (it holds no schema)";
      break;
    case ESchemaState::kRefused:
      break;
  }
  statements_.close();
  database_.reset();
  return false;
}

bool CResultsReader::queryValue(const std::string& sql, std::int64_t first, std::int64_t second,
                                std::int64_t& value, bool& found, const std::string& what,
                                std::string& error) {
  return CQuery(statements_, sql, what).bind(1, first).bind(2, second).integer(value, found, error);
}

bool CResultsReader::countStored(std::int64_t fromSec, std::int64_t toSec, std::int64_t& count,
                                 std::string& error) {
  count = 0;
  if (fromSec >= toSec) return true;
  bool found = false;
  return queryValue("SELECT count(*) FROM results WHERE time_s >= ?1 AND time_s < ?2", fromSec,
                    toSec, count, found, "count the records", error);
}

// A min() or max() of the key's first column under a bound is one seek into
// the key; the count sums the day's quarter hours (countRows()).
bool CResultsReader::dayFrom(std::int64_t fromSec, bool countRecords, bool& found, SStoredDay& day,
                             std::int64_t& end, std::string& error) {
  const std::string what = "list the days";
  day = SStoredDay{};
  if (!queryValue("SELECT min(time_s) FROM results WHERE time_s >= ?1", fromSec, 0, day.firstSec,
                  found, what, error)) {
    return false;
  }
  if (!found) return true;
  // No row lies between fromSec and the first, so the day is counted from
  // its start: a whole quarter hour, where the first row need not be.
  const std::int64_t start = std::max(fromSec, nameDay(day.firstSec, day.day, end));
  bool any = false;
  if (!queryValue("SELECT max(time_s) FROM results WHERE time_s >= ?1 AND time_s < ?2",
                  day.firstSec, end, day.lastSec, any, what, error)) {
    return false;
  }
  return !countRecords || countRows(start, end, day.records, error);
}

bool CResultsReader::listDays(std::vector<SStoredDay>& days, std::string& error,
                              bool countRecords) {
  days.clear();
  const CReadSnapshot snapshot(statements_);
  std::int64_t from = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    bool found = false;
    SStoredDay day;
    std::int64_t end = 0;
    if (!dayFrom(from, countRecords, found, day, end, error)) return false;
    if (!found) break;
    days.push_back(std::move(day));
    if (end == std::numeric_limits<std::int64_t>::max()) break;
    from = end;
  }
  // The days were listed by SQLite's date text, where no date sorts first.
  if (!days.empty() && days.back().day.empty()) {
    std::rotate(days.begin(), days.end() - 1, days.end());
  }
  return true;
}

bool CResultsReader::placeDay(std::int64_t dayStart, std::int64_t dayEnd, SDayPlace& place,
                              std::string& error) {
  place = SDayPlace{};
  const CReadSnapshot snapshot(statements_);
  const std::string what = "list the days";
  std::int64_t sec = 0;
  std::int64_t end = 0;
  bool found = false;
  if (!queryValue("SELECT min(time_s) FROM results WHERE time_s >= ?1", dayStart, 0, sec, found,
                  what, error)) {
    return false;
  }
  place.stored = found && sec < dayEnd;
  if (!queryValue("SELECT max(time_s) FROM results WHERE time_s < ?1", dayStart, 0, sec, found,
                  what, error)) {
    return false;
  }
  if (found) nameDay(sec, place.before, end);
  if (!queryValue("SELECT min(time_s) FROM results WHERE time_s >= ?1", dayEnd, 0, sec, found, what,
                  error)) {
    return false;
  }
  if (found) nameDay(sec, place.after, end);
  return true;
}

// The quarters wholly inside the range come from quarter_counts; the part
// of a quarter at either end (a day edge of an offset that is no multiple of
// 15 minutes, a range of a few seconds) is counted from the rows, so the sum
// is exact whatever the zone.
bool CResultsReader::countRows(std::int64_t fromSec, std::int64_t toSec, std::int64_t& count,
                               std::string& error) {
  if (!version4_) return countStored(fromSec, toSec, count, error);
  // Far ends are cut to where quarter * kQuarterSeconds cannot overflow;
  // what lies beyond is counted from the rows like an edge.
  constexpr std::int64_t kFar = (std::int64_t{1} << 62) / kQuarterSeconds * kQuarterSeconds;
  const std::int64_t from = std::clamp(fromSec, -kFar, kFar);
  const std::int64_t to = std::clamp(toSec, -kFar, kFar);
  std::int64_t firstQuarter = quarterOf(from);
  if (firstQuarter * kQuarterSeconds < from) ++firstQuarter;
  const std::int64_t endQuarter = quarterOf(to);
  if (firstQuarter >= endQuarter) return countStored(fromSec, toSec, count, error);
  const CReadSnapshot snapshot(statements_);
  std::int64_t whole = 0;
  std::int64_t before = 0;
  std::int64_t after = 0;
  bool found = false;
  if (!queryValue("SELECT coalesce(sum(records), 0) FROM quarter_counts"
                  " WHERE quarter >= ?1 AND quarter < ?2",
                  firstQuarter, endQuarter, whole, found, "count the records", error) ||
      !countStored(fromSec, firstQuarter * kQuarterSeconds, before, error) ||
      !countStored(endQuarter * kQuarterSeconds, toSec, after, error)) {
    return false;
  }
  count = whole + before + after;
  return true;
}

bool CResultsReader::forEachRow(std::int64_t fromSec, std::int64_t toSec,
                                const std::function<void(const SResultRow&)>& visit,
                                std::string& error) {
  CQuery select(statements_,
                "SELECT " + resultsColumnList() +
                    " FROM results WHERE time_s >= ?1 AND time_s < ?2 ORDER BY time_s, time_ns",
                "read the records");
  SResultRow row;
  return select.bind(1, fromSec)
      .bind(2, toSec)
      .forEachRow(
          [&](sqlite3_stmt* stepped) {
            readRow(stepped, row);
            visit(row);
            return true;
          },
          error);
}

bool CResultsReader::deriveEvents(std::string& error) {
  if (derived_) return true;
  CEventList list(derivedEvents_);
  std::string reason;
  if (!rebuildEvents(database_.get(), list, reason)) {
    error = path() + ": cannot make the events of the records: " + reason;
    return false;
  }
  derived_ = true;
  return true;
}

bool CResultsReader::visitEvents(CQuery& select,
                                 const std::function<bool(const SLimitEvent&)>& visit,
                                 std::string& error) {
  SLimitEvent event;
  bool known = true;
  const bool read = select.forEachRow(
      [&](sqlite3_stmt* row) {
        known = readEventRow(row, event);
        return known && visit(event);
      },
      error);
  if (read && !known) {
    error = path() + ": an event row of unknown kind, node or end (id " + std::to_string(event.id) +
            ")";
    return false;
  }
  return read;
}

// An event overlaps [from, to) when it starts before `to` and ends after
// `from` or is still active. Asked as one query, only its start would bound
// the walk of the start index, from the first event ever stored up to `to`.
// So the events that start inside the range come from the start index
// bounded on both sides, and those that start before it and still go on at
// `from` are found from the last record before `from`: no record lies inside
// a gap, so a gap going on at `from` starts at that record; a stretch over
// the limit going on at `from` holds that record, so only the nodes over the
// limit in it can have one, and since the stretches of one node follow each
// other, it is the latest of that node starting at or before that record.
// The walk back to it passes only the events that started during it.
bool CResultsReader::forEachEvent(std::int64_t fromSec, std::int64_t toSec, int node,
                                  const std::function<void(const SLimitEvent&)>& visit,
                                  std::string& error) {
  if (!database_) {
    error = path() + ": the database is not open";
    return false;
  }
  if (version1_) {
    if (!deriveEvents(error)) return false;
    for (const SLimitEvent& event : derivedEvents_) {
      if (overlaps(event, fromSec, toSec, node)) visit(event);
    }
    return true;
  }
  std::vector<SLimitEvent> going;  // started before fromSec, still going on at it
  {
    CQuery last(statements_,
                "SELECT " + resultsColumnList() +
                    " FROM results WHERE time_s < ?1 ORDER BY time_s DESC, time_ns DESC LIMIT 1",
                "read the events");
    bool any = false;
    if (!last.bind(1, fromSec).firstRow(any, error)) return false;
    SResultRow before;
    if (any) readRow(last.statement(), before);
    const STimeStamp at{before.sec, before.nsec};
    // Slots: one per node, and the gap's after them.
    std::array<bool, kResultNodeCount + 1> wanted{};
    std::array<bool, kResultNodeCount + 1> seen{};
    std::array<SLimitEvent, kResultNodeCount + 1> latest{};
    if (any) {
      for (int n = 0; n < kResultNodeCount; ++n) {
        wanted[n] = (node < 0 || node == n) && before.nodes[n].exceeded != 0;
      }
      wanted[kResultNodeCount] = node < 0;
    }
    if (std::find(wanted.begin(), wanted.end(), true) != wanted.end()) {
      CQuery back(
          statements_,
          "SELECT " + eventsColumnList() + " FROM events WHERE start_s <= ?1 ORDER BY start_s DESC",
          "read the events");
      back.bind(1, at.sec);
      auto slotDone = [&](std::size_t slot, std::int64_t sec) {
        return !wanted[slot] || (seen[slot] && sec < latest[slot].start.sec) ||
               (slot == kResultNodeCount && sec < at.sec);
      };
      const bool read = visitEvents(
          back,
          [&](const SLimitEvent& event) {
            const bool gap = event.kind == EEventKind::kGap;
            const std::size_t slot = gap ? kResultNodeCount : static_cast<std::size_t>(event.node);
            const bool atOrBefore =
                std::tie(event.start.sec, event.start.nsec) <= std::tie(at.sec, at.nsec);
            if (wanted[slot] && atOrBefore && (!gap || event.start == at) &&
                (!seen[slot] || earlier(latest[slot], event))) {
              latest[slot] = event;
              seen[slot] = true;
            }
            for (std::size_t s = 0; s < wanted.size(); ++s) {
              if (!slotDone(s, event.start.sec)) return true;
            }
            return false;
          },
          error);
      if (!read) return false;
    }
    for (std::size_t s = 0; s < wanted.size(); ++s) {
      if (seen[s] && overlaps(latest[s], fromSec, toSec, node)) going.push_back(latest[s]);
    }
    std::sort(going.begin(), going.end(), earlier);
  }
  for (const SLimitEvent& event : going) visit(event);
  CQuery select(statements_,
                "SELECT " + eventsColumnList() +
                    " FROM events WHERE start_s >= ?1 AND start_s < ?2 AND (ended_by IS NULL OR"
                    " end_s > ?1 OR (end_s = ?1 AND end_ns > 0)) AND (?3 IS NULL OR node = ?3)"
                    " ORDER BY start_s, start_ns, id",
                "read the events");
  std::optional<std::string_view> name;
  if (node >= 0) name = kResultNodes[node].sigmaRName;
  select.bind(1, fromSec).bind(2, toSec).bind(3, name);
  return visitEvents(
      select,
      [&](const SLimitEvent& event) {
        visit(event);
        return true;
      },
      error);
}

bool CResultsReader::forEachValue(
    int node, bool sigmaR, std::int64_t fromSec, std::int64_t toSec,
    const std::function<void(std::int64_t sec, std::int64_t nsec, double value)>& visit,
    std::string& error) {
  if (!database_) {
    error = path() + ": the database is not open";
    return false;
  }
  if (node < 0 || node >= kResultNodeCount) {
    error = path() + ": no node " + std::to_string(node);
    return false;
  }
  const std::string column = sigmaR ? sigmaRColumn(node) : sigmaBColumn(node);
  CQuery select(statements_,
                "SELECT time_s, time_ns, \"" + column +
                    "\" FROM results WHERE time_s >= ?1 AND time_s < ?2 ORDER BY time_s, time_ns",
                "read the records");
  return select.bind(1, fromSec)
      .bind(2, toSec)
      .forEachRow(
          [&](sqlite3_stmt* row) {
            visit(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), columnValue(row, 2));
            return true;
          },
          error);
}

bool CResultsReader::newestRow(SResultRow& row, bool& found, std::string& error) {
  CQuery select(
      statements_,
      "SELECT " + resultsColumnList() + " FROM results ORDER BY time_s DESC, time_ns DESC LIMIT 1",
      "read the newest record");
  if (!select.firstRow(found, error)) return false;
  if (found) readRow(select.statement(), row);
  return true;
}

bool CResultsReader::readLatestArrival(SArrival& arrival, std::string& error) {
  arrival = SArrival{};
  const std::string newest =
      "(SELECT time_s, time_ns FROM results ORDER BY time_s DESC, time_ns DESC LIMIT 1)";
  // Before version 4 the newest stored record stands for the one stored last.
  const std::string last = version4_ ? "(SELECT batches, last_s, last_ns FROM arrivals LIMIT 1)"
                                     : "(SELECT 0 AS batches, time_s AS last_s, time_ns AS last_ns"
                                       " FROM " +
                                           newest + ")";
  CQuery query(statements_,
               "SELECT a.batches, a.last_s, a.last_ns, EXISTS (SELECT 1 FROM results"
               " WHERE time_s = a.last_s AND time_ns = a.last_ns), n.time_s, n.time_ns FROM"
               " (SELECT 1) LEFT JOIN " +
                   last + " AS a LEFT JOIN " + newest + " AS n",
               "read the latest arrival");
  bool found = false;
  if (!query.firstRow(found, error)) return false;
  if (!found) {
    error = path() + ": cannot read the latest arrival: no answer";
    return false;
  }
  sqlite3_stmt* select = query.statement();
  arrival.recorded = version4_;
  arrival.batches = sqlite3_column_int64(select, 0);
  arrival.any = sqlite3_column_type(select, 1) != SQLITE_NULL;
  arrival.sec = sqlite3_column_int64(select, 1);
  arrival.nsec = sqlite3_column_int64(select, 2);
  arrival.stillStored = arrival.any && sqlite3_column_int(select, 3) != 0;
  arrival.newestFound = sqlite3_column_type(select, 4) != SQLITE_NULL;
  arrival.newestSec = sqlite3_column_int64(select, 4);
  arrival.newestNsec = sqlite3_column_int64(select, 5);
  return true;
}

bool CResultsReader::dataVersion(std::int64_t& version, std::string& error) {
  bool found = false;
  return CQuery(statements_, "PRAGMA data_version", "read the data version")
      .integer(version, found, error);
}

SReadCost CResultsReader::readCost(bool reset) { return statements_.cost(reset); }
