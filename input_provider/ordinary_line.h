// The ordinary line of a recording, read straight from a reader's bytes.
//
// Five million lines a day are "CODE;value\n" with a known code and a plain
// decimal: such a line's end follows from its content, so neither a search
// for the line feed nor one for the ';' is needed. Inline: it runs once per
// line in the block reader's loop.
#pragma once

#include <cstddef>
#include <string_view>

#include "input_provider/line_matcher.h"
#include "input_provider/plain_decimal.h"
#include "input_provider/sensor_tables.h"

// The ordinary line "CODE;value\n" (or "...\r\n") with a known code and a
// plain decimal value, at the start of `bytes`: a reader's unread bytes, so
// that the line's end is found from its content instead of by a search.
// Returns the line's length with its line feed and sets `entry` and
// `value`, or returns 0 where the bytes begin with anything else (the line
// is then taken the general way). Whether the entry is still open is the
// caller's to check. plain_decimal::kReadAhead bytes after `bytes` must be
// readable.
inline std::size_t matchOrdinaryLine(std::string_view bytes, const CCodeIndex& index, int& entry,
                                     double& value) {
  // A code, ';' and at least one digit. A known code holds no ';' and no
  // line feed, so the line is then "CODE;..." with its first ';' at 12, as
  // matchLineFast's ordinary line.
  if (bytes.size() < kSensorCodeLength + 2 || bytes[kSensorCodeLength] != ';') return 0;
  const char* const start = bytes.data();
  const char* const end = start + bytes.size();
  const int known = index.findCode(start);
  if (known == kNoEntry) return 0;
  double parsed = 0.0;
  const char* after =
      plain_decimal::parseDecimalPrefix<true>(start + kSensorCodeLength + 1, end, parsed);
  // The value must end the line: a line feed, or a '\r' and a line feed.
  if (after == nullptr || after == end) return 0;
  if (*after == '\r' && ++after == end) return 0;
  if (*after != '\n') return 0;
  entry = known;
  value = parsed;
  return static_cast<std::size_t>(after + 1 - start);
}
