// input_provider --check DIR: what the replay of a folder will send, told
// before anything is sent. It reads every file once with the replay's own
// readers and pairing (the same run-long readers, the same rule for blocks
// without a partner), so it cannot tell a different story than the replay.
//
// Output, on standard output: one line per recorded day in the format of
// common/recording_coverage.h, the pairing's own lines for that day indented
// by two spaces, a "warning: " line for a day that is not whole, a
// "problem: " line for each file without its partner or date, a "report: "
// line for each local day (TZ) the recording reaches with its protocol file
// (common/calendar.h), and last
//   recording DIR: N day(s), S samples
// Exit status 0 when every M file has its T file and a date and every T file
// its M file; 1 otherwise, or when the folder cannot be read.
#pragma once

#include <string>

int checkRecording(const std::string& folder);

// input_provider --known-zone ZONE: whether the report days named above
// can be cut in ZONE (common/calendar.h's isKnownTimeZone). Status 0 when
// they can; otherwise status 1 and one line naming the zone.
int checkTimeZone(const std::string& zone);
