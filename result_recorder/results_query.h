// The query commands of result_recorder, for users and scripts. Output is
// plain lines on standard output; failures are a message on standard error
// and status 1.
//
//   --list DB      one line per stored day, ascending:
//                    YYYY-MM-DD RECORDS FIRST LAST
//                  FIRST/LAST are the local times (HH:MM:SS) of the day's
//                  first and last record, e.g. "2026-03-01 86400 00:00:00 23:59:59".
//   --export DB NODE [--day YYYY-MM-DD]
//                  the node's series as CSV, in time order, with the header
//                    time_s,time_ns,local_time,<SigmaB name>,<SigmaR name>,<SigmaR name>_exceeded
//                  NODE is the node's SigmaB or SigmaR name (e.g. 10JEC11SB901);
//                  a missing value (NaN) is an empty field; values are printed
//                  with 17 significant digits, so they read back exactly.
//                  Without --day every stored record, with it those of that
//                  local day.
//   --events DB [--day YYYY-MM-DD] [--node NAME] [--csv]
//                  the event log, in order of start: with --day the events
//                  that overlap that local day (a stretch over midnight
//                  shows on both days; it belongs to the day it starts in),
//                  with --node those of that node (no gaps). One line each:
//                    KIND NODE START END DURATION ENDED_BY RECORDS PEAK PEAK_TIME
//                  e.g. "over_limit 10JEC11SR901 2024-03-07T14:00:00+00:00
//                  2024-03-07T14:40:00+00:00 0:40:00 back_under 480 589.603
//                  2024-03-07T14:20:00+00:00" (one line); a gap has "-" for
//                  node, records and peak; an active event "-" for its end
//                  and "active", its duration up to its last record so far.
//                  --csv gives the same fields as CSV with the header
//                    kind,node,start,end,duration_s,ended_by,records,peak,peak_time
//                  empty fields for "-", the duration in seconds.
//                  Times are ISO 8601 local times with their offset.
// Local time is that of the process's TZ, as for the days of the database.
#pragma once

#include <optional>
#include <string>

int listStoredDays(const std::string& databasePath);
int exportNodeSeries(const std::string& databasePath, const std::string& nodeName,
                     const std::optional<std::string>& day);

struct SEventQuery {
  std::string database;
  std::optional<std::string> day;
  std::optional<std::string> node;
  bool csv = false;
};
int listEvents(const SEventQuery& query);
