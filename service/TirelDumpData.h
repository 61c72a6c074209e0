// Raw dumps of numbers into the binary plot and result blocks: each value is
// written as its in-memory bytes (little-endian on the x86-64 target), with
// no padding between fields, so readers take offsets straight from the block
// layouts.
#pragma once

#include <cstdint>
#include <ostream>
#include <type_traits>

template <typename T>
  requires std::is_arithmetic_v<T>
inline void dumpRaw(std::ostream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

static_assert(sizeof(std::int32_t) == 4 && sizeof(double) == 8,
              "plot blocks pack 4-byte integers and 8-byte doubles");
