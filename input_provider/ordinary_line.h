// The ordinary line of a recording, read straight from a reader's bytes.
//
// Five million lines a day are "CODE;value\n" or "CODE_XQ01;value\n" with a
// known code and a plain decimal: such a line's end follows from its
// content, so neither a search for the line feed nor one for the ';' is
// needed. Inline: it runs once per line in the block reader's loop.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "input_provider/line_matcher.h"
#include "input_provider/plain_decimal.h"
#include "input_provider/sensor_tables.h"

// Length of the name part at `start` up to and with its ';': a known code's
// 12 characters, alone or followed by one of the suffixes a recorder adds
// to a sensor's name ("10JEA10FG909_XQ01;"); 0 for any other name.
inline std::size_t ordinaryNameLength(const char* start, const char* end) {
  const char* const afterCode = start + kSensorCodeLength;
  if (*afterCode == ';') return kSensorCodeLength + 1;
  const auto available = static_cast<std::size_t>(end - afterCode);
  for (const std::string_view suffix :
       {std::string_view("_XQ01;"), std::string_view("_XQ001;"), std::string_view("XQ01;")}) {
    if (available >= suffix.size() && std::memcmp(afterCode, suffix.data(), suffix.size()) == 0) {
      return kSensorCodeLength + suffix.size();
    }
  }
  return 0;
}

// The ordinary line "NAME;value\n" (or "...\r\n"), NAME a known code with or
// without a recorder's suffix, with a plain decimal value, at the start of
// `bytes`: a reader's unread bytes, so that the line's end is found from
// its content instead of by a search. Returns the line's length with its
// line feed and sets `entry` and `value`, or returns 0 where the bytes
// begin with anything else (the line is then taken the general way).
// Whether the entry is still open is the caller's to check.
// plain_decimal::kReadAhead bytes after `bytes` must be readable.
inline std::size_t matchOrdinaryLine(std::string_view bytes, const CCodeIndex& index, int& entry,
                                     double& value) {
  // A code, ';' and at least one digit. A known code holds no ';', no line
  // feed and no 'Q', and a plain decimal neither a code nor a suffix: the
  // line's answer is then the code's entry, as matchLineFast's for the
  // ordinary line and for "CODE<suffix>;value".
  if (bytes.size() < kSensorCodeLength + 2) return 0;
  const char* const start = bytes.data();
  const char* const end = start + bytes.size();
  const std::size_t name = ordinaryNameLength(start, end);
  if (name == 0) return 0;
  const int known = index.findCode(start);
  if (known == kNoEntry) return 0;
  double parsed = 0.0;
  const char* after = plain_decimal::parseDecimalPrefix<true>(start + name, end, parsed);
  // The value must end the line: a line feed, or a '\r' and a line feed.
  if (after == nullptr || after == end) return 0;
  if (*after == '\r' && ++after == end) return 0;
  if (*after != '\n') return 0;
  entry = known;
  value = parsed;
  return static_cast<std::size_t>(after + 1 - start);
}
