// The value of a plain decimal "[-]digits[.digits]", when one division
// gives exactly the double strtod gives.
//
// The digits, read as one integer, must be at most 2^53, with at most 19 of
// them and at most 22 after the point. That integer and the power of ten are
// then exact doubles, so the one division rounds correctly. Any other text
// is refused, and the caller converts it the slow way.
//
// The digits are taken eight bytes at a time: a recording holds five million
// values a day, and a loop per character costs a mispredicted exit on every
// value whose length differs from the one before.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plain_decimal {

static_assert(std::endian::native == std::endian::little, "the digit words are little-endian");

// How many readable, initialised bytes a caller of parseDecimalPrefix<true>
// must have after the end it gives.
inline constexpr std::size_t kReadAhead = 8;

inline constexpr std::size_t kMaxDigits = 19;  // more could have wrapped around 64 bits
inline constexpr std::size_t kMaxFractionDigits = 22;
inline constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;

inline constexpr std::uint64_t kIntegerPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                        100000, 1000000, 10000000, 100000000};
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The eight bytes at `p`, the first in the lowest byte. `available` of them
// belong to the text; with kPadded the rest may be read (and are masked off
// by the caller), without it they are not touched and read as zero.
template <bool kPadded>
inline std::uint64_t loadWord(const char* p, std::size_t available) {
  std::uint64_t word = 0;
  if constexpr (kPadded) {
    std::memcpy(&word, p, sizeof word);
  } else {
    std::memcpy(&word, p, available < sizeof word ? available : sizeof word);
  }
  return word;
}

// The word with '0'..'9' turned into 0..9 (other bytes into 10..255).
inline std::uint64_t digitValues(std::uint64_t word) { return word ^ 0x3030303030303030ull; }

// How many of the word's bytes, from the first, are digits (0 to 8).
inline unsigned leadingDigits(std::uint64_t values) {
  // A byte's top bit ends up set when it is 10 or more; the low seven bits
  // are added without a carry into the next byte.
  const std::uint64_t notDigit =
      (((values & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | values) & 0x8080808080808080ull;
  return notDigit == 0 ? 8u : static_cast<unsigned>(std::countr_zero(notDigit)) / 8u;
}

// The number the first `count` (1 to 8) digit values of the word spell.
inline std::uint64_t valueOfDigits(std::uint64_t values, unsigned count) {
  // Moved up so that the missing digits in front read as zeros; then pairs,
  // quads and the eight combined by multiplies.
  std::uint64_t v = values << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// Folds the run of digits at `p` (up to `end`) into `mantissa` and adds
// their number to `count`; returns the end of the run. Stops early once
// more digits than any accepted text holds were seen.
template <bool kPadded>
inline const char* scanDigits(const char* p, const char* end, std::uint64_t& mantissa,
                              std::size_t& count) {
  for (;;) {
    const auto left = static_cast<std::size_t>(end - p);
    const std::uint64_t values = digitValues(loadWord<kPadded>(p, left));
    unsigned digits = leadingDigits(values);
    if (digits > left) digits = static_cast<unsigned>(left);
    if (digits == 0) return p;
    mantissa = mantissa * kIntegerPowersOfTen[digits] + valueOfDigits(values, digits);
    p += digits;
    count += digits;
    if (digits < 8 || count > kMaxDigits) return p;
  }
}

// Reads a plain decimal from the start of [p, end): returns the first byte
// after it, or nullptr when the text there is no plain decimal within the
// limits above. kPadded: kReadAhead bytes after `end` may be read.
template <bool kPadded>
inline const char* parseDecimalPrefix(const char* p, const char* end, double& value) {
  // The sign changes from value to value in a noisy recording: no branch
  // on it, here or below.
  const bool negative = p < end && *p == '-';
  p += static_cast<std::size_t>(negative);
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  p = scanDigits<kPadded>(p, end, mantissa, digits);
  if (digits == 0) return nullptr;
  std::size_t fractionDigits = 0;
  if (p < end && *p == '.') p = scanDigits<kPadded>(p + 1, end, mantissa, fractionDigits);
  digits += fractionDigits;
  if (digits > kMaxDigits || mantissa > kExactMantissa || fractionDigits > kMaxFractionDigits) {
    return nullptr;
  }
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
  // Times -1.0 is the exact negation ("-0" gives -0.0).
  static constexpr double kSigns[] = {1.0, -1.0};
  value = magnitude * kSigns[negative];
  return p;
}

}  // namespace plain_decimal

// The whole of `text` as a plain decimal, optionally followed by the '\r'
// of a CRLF file; false (and `value` untouched) for any other text.
inline bool parsePlainDecimal(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  if (end[-1] == '\r') --end;
  double parsed = 0.0;
  if (plain_decimal::parseDecimalPrefix<false>(text.data(), end, parsed) != end) return false;
  value = parsed;
  return true;
}
