// Console lines that the programs and the project's own scripts parse. The
// programs print them from here and the tests of the scripts look for them
// from here, so neither side can change one alone. Each is the program's
// fixed text byte for byte; the replay's lines are read by input_provider
// --progress, the check's by scripts/emulate.sh.
#pragma once

// input_provider, as each recorded day starts; the M file's path follows.
inline constexpr char kReplayFileLine[] = "Process file ";
// input_provider, once per recorded hour; the hour from midnight follows.
inline constexpr char kReplayHourLine[] = "Time from day start ";
// input_provider, as each replayed day ends, also when nothing ended early.
inline constexpr char kReplayFileEndedLine[] = "Input file ended prematurely";
// output_receiver, once its queue is open.
inline constexpr char kOutputReceiverStartedLine[] = "Output receiver: started";
// emulation_control, after "process with pid <pid>": a watched program that
// outlived the grace period; the run's summary shows it as a problem.
inline constexpr char kWatchdogForcedQuitText[] = " is not responding, force quitting it";
// stress_view, its first line; the database, " at " and the URL follow (and
// " (reachable from the network)" when it listens beyond loopback).
inline constexpr char kViewServingLine[] = "stress_view: serving ";
// input_provider --check: a file the replay would read only in part (its
// path and why follow), a recorded day that is not whole, and the last line
// ("recording DIR: N day(s), S samples"). The day lines themselves are those
// of common/recording_coverage.h.
inline constexpr char kCheckProblemPrefix[] = "problem: ";
inline constexpr char kCheckWarningPrefix[] = "warning: ";
inline constexpr char kCheckTotalPrefix[] = "recording ";
// input_provider --check, before its last line: a report day of the
// recording and its protocol file below the output folder
// ("report: 2024-03-07 qbx1_2024_03/qbx1_2024_03_07_TirelS.trl").
inline constexpr char kCheckReportPrefix[] = "report: ";
