// Which sensor a data line of a block fills, and with what value.
//
// The rule, kept from the recorders this system replays: for each table
// entry in table order that is still open in the block, first strip one
// "_XQ001", one "_XQ01" and one "XQ01" from the line (the stripping
// accumulates over the entries tried), then take the first entry whose code
// occurs anywhere in the line. That costs up to 49 substring searches per
// line. matchDataLine answers the ordinary line "CODE;value" (optionally
// "CODE<suffix>;value") with one lookup, and falls back to the literal rule
// whenever the line's shape does not prove the same answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input_provider/sensor_tables.h"

// Lookup of a table's sensor codes by their 12 characters.
class CCodeIndex {
 public:
  CCodeIndex(const SValueDesc* table, int count);
  // Index of the entry whose code is exactly `code`, or -1.
  int find(std::string_view code) const;

 private:
  static constexpr int kSlots = 128;
  static unsigned slotOf(const char* code);
  const SValueDesc* table_;
  std::int8_t slots_[kSlots];
};

inline constexpr int kNoEntry = -1;

// In every function below, `found[i]` tells that entry i of the table was
// already filled in the block being read (such an entry is not open).

// The literal rule. Strips suffixes from `line` as it goes, and on a match
// sets `value` from get_value (with its report lines). Returns the matched
// entry or kNoEntry.
int matchLineLiteral(std::string& line, const SValueDesc* table, const bool* found, int count,
                     double& value);

// The fast answer, when the line's shape proves it equal to the literal one.
// `index` is the lookup of the table's codes.
enum class EFastMatch { kMatched, kIgnored, kUndecided };
EFastMatch matchLineFast(std::string_view line, std::size_t separator, const bool* found,
                         const CCodeIndex& index, int& entry, double& value);

// Fast where it can be, literal otherwise (on a copy of the line in
// `scratch`). `line` must hold its first ";" at `separator`.
int matchDataLine(std::string_view line, std::size_t separator, const SValueDesc* table,
                  const bool* found, int count, const CCodeIndex& index, std::string& scratch,
                  double& value);
