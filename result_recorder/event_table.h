// The events table as the tracker's sink: an event is inserted when it
// begins and its row completed when it ends, in the writer's open
// transaction, so a second reader sees an active event with the batch that
// began it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result_recorder/limit_events.h"
#include "result_recorder/sqlite_handle.h"

class CEventTable final : public IEventSink {
 public:
  // Prepares the statements; false with sqlite's reason in error.
  bool prepare(sqlite3* database, std::string& error);
  void reset();

  bool opened(SLimitEvent& event) override;
  bool closed(const SLimitEvent& event) override;
  // Writes an active event's progress (records, last record, peak).
  bool update(const SLimitEvent& event);

 private:
  bool write(sqlite3_stmt* statement, const SLimitEvent& event);

  sqlite3* database_ = nullptr;
  CSqliteStatement insert_;
  CSqliteStatement update_;
};

// Reads one row of a statement that selects eventsColumnList() into event;
// false when the row holds no known kind or end.
bool readEventRow(sqlite3_stmt* statement, SLimitEvent& event);

// Every active event of the table; false with error.
bool readActiveEvents(sqlite3* database, std::vector<SLimitEvent>& events, std::string& error);

// Makes a tracker continue after the stored records (those before
// beforeSec): their last time and recent spacings, and the active events of
// the table that start before beforeSec. False with error.
bool resumeTracker(sqlite3* database, CEventTracker& tracker, std::string& error,
                   std::int64_t beforeSec = INT64_MAX);

// Once the records from fromSec on were removed to be stored anew: the
// events that began before fromSec and were ended by a record at or after
// it (or by the end of the data right after the last record that stays)
// lost their end with those records. A gap goes (the next record tells it
// again); a stretch over the limit is active again as it was at its last
// record before fromSec, so the new records carry it on as one stretch.
// False with error.
bool reopenEventsCutAt(sqlite3* database, std::int64_t fromSec, CEventTable& table,
                       std::string& error);
