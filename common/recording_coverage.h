// What a recording holds, one line per recorded day, as the replay's check
// prints it and the end table and the recorder read it back:
//
//   2024-03-07 m_blocks=17280 t_blocks=17280 samples=17280 step_s=5 first=00:00:00
//       last=23:59:55 grid=17280 whole=yes
//
// (one line). The date is the file's; times are seconds of the recorded day,
// which the replay stamps as that date's UTC midnight plus the second.
// `grid` is the number of points of the day's sample grid (every step_s
// seconds, in the phase of the first sample); `whole=no` when the day lacks
// samples of its grid or its two files do not pair up. Every other line of
// the check's output (its head, warnings, the pairing's lines) starts with
// something else than a digit and is skipped by the reader.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::int64_t kRecordedDaySeconds = 86400;

struct SRecordedDay {
  std::string date;        // YYYY-MM-DD
  std::int64_t start = 0;  // UTC midnight of the date, epoch seconds
  std::int64_t blocksM = 0;
  std::int64_t blocksT = 0;
  std::int64_t samples = 0;  // what the replay sends
  std::int64_t step = 0;     // seconds between samples
  std::int64_t first = 0;    // second of the day of the first sample
  std::int64_t last = 0;     // and of the last
  std::int64_t grid = 0;     // grid points of the whole day
  bool whole = true;

  // Points of the day's grid in [from, to) (epoch seconds).
  std::int64_t gridPointsIn(std::int64_t from, std::int64_t to) const;
  // The first and last grid point in [from, to); nothing when none is.
  std::optional<std::int64_t> firstGridPointIn(std::int64_t from, std::int64_t to) const;
  std::optional<std::int64_t> lastGridPointIn(std::int64_t from, std::int64_t to) const;
  // Grid points in [from, to) that the recording holds, taking its samples
  // as the grid points from `first` to `last`.
  std::int64_t recordedPointsIn(std::int64_t from, std::int64_t to) const;
};

// The line of a day (without newline).
std::string coverageLine(const SRecordedDay& day);

// The grid points of a day of the given step and first sample.
std::int64_t gridPointsOfDay(std::int64_t step, std::int64_t first);

// UTC midnight of "YYYY-MM-DD"; nothing for any other text.
std::optional<std::int64_t> utcMidnight(const std::string& date);

// Reads every day line of a check's output. False with the reason in error
// for a day line it cannot read (named) or an output that does not end with
// the check's closing line counting its day lines (cut short, empty, or no
// check's output at all).
bool readCoverage(std::istream& input, std::vector<SRecordedDay>& days, std::string& error);
// The same from a file, which must be a regular file: opened without
// blocking, so a FIFO or a device under that name is refused at once.
bool readCoverageFile(const std::string& path, std::vector<SRecordedDay>& days, std::string& error);
