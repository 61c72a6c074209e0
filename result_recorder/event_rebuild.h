// Events made afresh from the records a database holds, in time order: how a
// version-1 file gets its event log when it is upgraded, and what a reader
// of such a file sees until then.
#pragma once

#include <sqlite3.h>

#include <array>
#include <string>

#include "result_recorder/limit_events.h"

// The columns of results the tracker reads ("time_s, time_ns" and per node
// its SigmaR and exceed flag), for a SELECT, and one row of them read back
// (SigmaB left NaN: events never look at it).
std::string trackedColumnList();
void readTrackedRow(sqlite3_stmt* row, STimeStamp& time,
                    std::array<SNodeValues, kResultNodeCount>& nodes);

// Feeds every stored record, in time order, to a new tracker and ends the
// events still active as end_of_data. False with error.
bool rebuildEvents(sqlite3* database, IEventSink& sink, std::string& error);

// Upgrades a version-1 database inside the caller's write transaction: the
// tables of version 2, the events from the records, then user_version 2.
bool upgradeToVersion2(sqlite3* database, std::string& error);
