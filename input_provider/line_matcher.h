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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "input_provider/sensor_tables.h"

inline constexpr int kNoEntry = -1;

// Lookup of a table's sensor codes by their 12 characters.
class CCodeIndex {
 public:
  CCodeIndex(const SValueDesc* table, int count);
  // Index of the entry whose code is exactly `code`, or -1.
  int find(std::string_view code) const {
    return code.size() == kSensorCodeLength ? findCode(code.data()) : kNoEntry;
  }
  // Index of the entry whose code is the 12 characters at `code`, or -1.
  int findCode(const char* code) const {
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, code, sizeof head);
    std::memcpy(&tail, code + sizeof head, sizeof tail);
    for (unsigned slot = slotOf(head, tail);; slot = (slot + 1) % kSlots) {
      const int entry = entries_[slot];
      if (entry == kNoEntry || (heads_[slot] == head && tails_[slot] == tail)) return entry;
    }
  }

 private:
  static constexpr int kSlots = 128;
  static unsigned slotOf(std::uint64_t head, std::uint32_t tail) {
    const std::uint64_t mixed =
        (head ^ (static_cast<std::uint64_t>(tail) << 21) ^ tail) * 0x9E3779B97F4A7C15ull;
    return static_cast<unsigned>(mixed >> 57);  // 7 bits: kSlots
  }
  // Each slot holds its code's characters, so that a lookup compares two
  // words instead of reading the table.
  std::uint64_t heads_[kSlots] = {};
  std::uint32_t tails_[kSlots] = {};
  std::int8_t entries_[kSlots];
};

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
