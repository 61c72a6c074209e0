// Library only, not on the per-sample path (README); kept for the offline plot and result blocks.
//
// Raw dumps of numbers into the binary plot and result blocks: each value is
// written as its in-memory bytes (little-endian on the x86-64 target), with
// no padding between fields, so readers take offsets straight from the block
// layouts.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>
#include <type_traits>
#include <vector>

template <typename T>
requires std::is_arithmetic_v<T>
inline void dumpRaw(std::ostream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

static_assert(sizeof(std::int32_t) == 4 && sizeof(double) == 8,
              "plot blocks pack 4-byte integers and 8-byte doubles");

// Appends copies of `from` to `to` (also when both are the same list) and
// returns the new length.
template <typename T>
std::size_t appendCopies(std::vector<T>& to, const std::vector<T>& from) {
  if (&to == &from) {
    const std::vector<T> snapshot(from);
    to.insert(to.end(), snapshot.begin(), snapshot.end());
  } else {
    to.insert(to.end(), from.begin(), from.end());
  }
  return to.size();
}

// Printed to stderr when a stream set to raise exceptions fails mid-block.
inline constexpr const char* kWriteExceptionText = "Exception writing to file";

// Writes an entry count as the int32 that opens every result block.
inline void dumpCount(std::ostream& out, std::size_t count) {
  dumpRaw(out, static_cast<std::int32_t>(count));
}

// Result block of the families whose entries report their own failures:
// the count, then every entry in list order. A failure on the count is
// reported and ends the block; the block still counts as written.
template <typename Entry>
bool writeCountedEntries(std::ostream* file, const std::vector<Entry>& entries) {
  if (file == nullptr) return false;
  try {
    dumpCount(*file, entries.size());
  } catch (const std::ios_base::failure&) {
    std::cerr << kWriteExceptionText << std::endl;
    return true;
  }
  for (const Entry& entry : entries) entry.Write(file);
  return true;
}

// Runs `dump` on the stream: false without a stream; a stream failure raised
// as an exception prints `message` to stderr and gives false.
template <typename Dump>
bool writeGuarded(std::ostream* file, const char* message, Dump&& dump) {
  if (file == nullptr) return false;
  try {
    dump(*file);
  } catch (const std::ios_base::failure&) {
    std::cerr << message << std::endl;
    return false;
  }
  return true;
}
