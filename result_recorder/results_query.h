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
//   --cycles DB [--day YYYY-MM-DD] [--node NAME] [--csv] [--residue]
//                  the significant closed cycles (range at least the
//                  database's significance level), in order of their end:
//                    NODE DAY RANGE MEAN COUNT START END
//                  range and mean in MPa, count 1, START/END the times of
//                  the cycle's two turning points; with --residue then each
//                  node's residue as half cycles (day "-", count 0.5): the
//                  newest counting state, or with --day the state after that
//                  day. --csv: the header node,day,range,mean,count,start,end,
//                  an empty day for a half cycle.
//   --cycles DB --histogram [--day YYYY-MM-DD] [--node NAME] [--csv]
//                  the range histogram of every closed cycle, per day and
//                  node (mean bins summed): NODE DAY RANGE_FROM RANGE_TO COUNT,
//                  a bin holding ranges RANGE_FROM <= range < RANGE_TO (MPa);
//                  --csv: the header node,day,range_from,range_to,count.
//   --cycles DB --settings
//                  one line "gate=G significant=S bin=B" (MPa).
//   --usage DB --curve FILE [--days FROM..TO] [--node NAME] [--csv]
//                  the fatigue usage per node against the curve file
//                  (fatigue_curve.h): a first line
//                    curve NAME sha256 HEX
//                  then per node NODE CLOSED RESIDUE TOTAL: the usage of
//                  the closed cycles of the days (all without --days; FROM
//                  or TO may be left out), the usage the residue after the
//                  last of them would add if the history ended there, and
//                  their sum. --csv: the header
//                    node,closed_usage,residue_usage,total_usage,curve,curve_sha256
//                  A database without cycle tables (written before cycles
//                  were counted) is refused with "no cycle tables".
//   --stored DB COVERAGE_FILE
//                  the number of stored records inside the recorded days of
//                  a recording (the output of input_provider --check): one
//                  line "N". A missing database holds none; a file the
//                  recorder would refuse to write is refused.
// Local time is that of the process's TZ, as for the days of the database.
#pragma once

#include <optional>
#include <string>

int listStoredDays(const std::string& databasePath);
int countStoredInRecording(const std::string& databasePath, const std::string& coveragePath);
int exportNodeSeries(const std::string& databasePath, const std::string& nodeName,
                     const std::optional<std::string>& day);

struct SEventQuery {
  std::string database;
  std::optional<std::string> day;
  std::optional<std::string> node;
  bool csv = false;
};
int listEvents(const SEventQuery& query);

struct SCycleQuery {
  std::string database;
  std::optional<std::string> day;
  std::optional<std::string> node;
  bool csv = false;
  bool residue = false;
  bool histogram = false;
  bool settings = false;
};
int listCycles(const SCycleQuery& query);

struct SUsageQuery {
  std::string database;
  std::string curve;
  std::optional<std::string> days;  // "FROM..TO"
  std::optional<std::string> node;
  bool csv = false;
};
int listUsage(const SUsageQuery& query);
