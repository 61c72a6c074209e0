#include "input_provider/line_matcher.h"

#include <cstring>

#include "input_provider/line_value.h"

namespace {

// Every sensor code starts with "10J"; a part of the line without a 'J'
// cannot hold one. A part without a 'Q' holds no suffix to strip.
bool mayHoldCode(std::string_view part) {
  return std::memchr(part.data(), 'J', part.size()) != nullptr;
}
bool mayHoldSuffix(std::string_view part) {
  return std::memchr(part.data(), 'Q', part.size()) != nullptr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal "[-]digits[.digits]" whose digits, read as one integer,
// are at most 2^53, with at most 22 of them after the point, optionally
// followed by the '\r' of a CRLF file. That integer and the power of ten are
// exact doubles, so the one division rounds correctly and gives the very
// double strtod gives.
bool parsePlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
  constexpr std::size_t kMaxDigits = 19;  // more could have wrapped around 64 bits
  const char* p = text.data();
  const char* end = p + text.size();
  if (p < end && end[-1] == '\r') --end;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end || !isDigit(*p)) return false;
  // The whole digits, then after a '.' the fraction digits; anything else
  // refuses the text. Each loop tests one thing per character.
  const char* const first = p;
  std::uint64_t mantissa = 0;
  unsigned digit = 0;
  while (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10) {
    mantissa = mantissa * 10 + digit;
    ++p;
  }
  std::size_t fractionDigits = 0;
  std::size_t digits = static_cast<std::size_t>(p - first);
  if (p < end) {
    if (*p != '.') return false;
    const char* const fraction = ++p;
    while (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    if (p != end) return false;
    fractionDigits = static_cast<std::size_t>(p - fraction);
    digits += fractionDigits;
  }
  if (digits > kMaxDigits || mantissa > kExactMantissa || fractionDigits > 22) return false;
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return true;
}

double fastValueOfText(std::string_view text) {
  double value = 0.0;
  if (parsePlainDecimal(text, value)) return value;
  return valueOfText(text);
}

// The suffix that follows a 12-character code in "CODE<suffix>;value",
// or an empty view when the name part has another shape.
std::string_view knownSuffix(std::string_view tail) {
  for (std::string_view suffix : {"_XQ001", "_XQ01", "XQ01"}) {
    if (tail == suffix) return suffix;
  }
  return {};
}

}  // namespace

CCodeIndex::CCodeIndex(const SValueDesc* table, int count) : table_(table) {
  std::memset(slots_, -1, sizeof slots_);
  for (int i = 0; i < count; ++i) {
    unsigned slot = slotOf(table[i].strName.data());
    while (slots_[slot] != kNoEntry) slot = (slot + 1) % kSlots;
    slots_[slot] = static_cast<std::int8_t>(i);
  }
}

unsigned CCodeIndex::slotOf(const char* code) {
  std::uint64_t head = 0;
  std::uint32_t tail = 0;
  std::memcpy(&head, code, sizeof head);
  std::memcpy(&tail, code + sizeof head, sizeof tail);
  const std::uint64_t mixed =
      (head ^ (static_cast<std::uint64_t>(tail) << 21) ^ tail) * 0x9E3779B97F4A7C15ull;
  return static_cast<unsigned>(mixed >> 57);  // 7 bits: kSlots
}

int CCodeIndex::find(std::string_view code) const {
  if (code.size() != kSensorCodeLength) return kNoEntry;
  for (unsigned slot = slotOf(code.data());; slot = (slot + 1) % kSlots) {
    const int entry = slots_[slot];
    if (entry == kNoEntry) return kNoEntry;
    if (std::memcmp(table_[entry].strName.data(), code.data(), kSensorCodeLength) == 0) {
      return entry;
    }
  }
}

int matchLineLiteral(std::string& line, const SValueDesc* table, const bool* found, int count,
                     double& value) {
  static const std::string kSuffix6 = "_XQ001", kSuffix5 = "_XQ01", kSuffix4 = "XQ01", kNone;
  for (int i = 0; i < count; ++i) {
    if (found[i]) continue;
    replace(line, kSuffix6, kNone);
    replace(line, kSuffix5, kNone);
    replace(line, kSuffix4, kNone);
    if (line.find(table[i].strName) != std::string::npos) {
      value = get_value(line);
      return i;
    }
  }
  return kNoEntry;
}

EFastMatch matchLineFast(std::string_view line, std::size_t separator, const bool* found,
                         const CCodeIndex& index, int& entry, double& value) {
  // The ordinary line: a known code, ";", a plain decimal. Neither part
  // holds a 'Q', and the value holds no code.
  if (separator == kSensorCodeLength) {
    const int known = index.find(line.substr(0, separator));
    double plain = 0.0;
    if (known != kNoEntry && parsePlainDecimal(line.substr(separator + 1), plain)) {
      if (found[known]) return EFastMatch::kIgnored;
      entry = known;
      value = plain;
      return EFastMatch::kMatched;
    }
  }
  // Stripping removes characters but never makes a 'J'.
  if (!mayHoldCode(line)) return EFastMatch::kIgnored;
  const std::string_view name = line.substr(0, separator);
  const std::string_view valueText = line.substr(separator + 1);
  // With no code and no suffix in the value, only the name part can match,
  // and a code cannot straddle the ';'.
  if (mayHoldCode(valueText) || mayHoldSuffix(valueText)) return EFastMatch::kUndecided;

  std::string_view code = name;
  if (mayHoldSuffix(name)) {
    // "CODE<suffix>": the first entry tried strips exactly the suffix (the
    // only 'Q' of the line; a known code ends in a digit, so no "_XQ01"
    // forms across its end), and every entry is tried on "CODE;value".
    if (name.size() <= kSensorCodeLength) return EFastMatch::kUndecided;
    code = name.substr(0, kSensorCodeLength);
    if (knownSuffix(name.substr(kSensorCodeLength)).empty() || mayHoldSuffix(code) ||
        index.find(code) == kNoEntry) {
      return EFastMatch::kUndecided;
    }
  }
  if (code.size() < kSensorCodeLength) return EFastMatch::kIgnored;
  if (code.size() > kSensorCodeLength) return EFastMatch::kUndecided;
  const int known = index.find(code);
  if (known == kNoEntry || found[known]) return EFastMatch::kIgnored;
  entry = known;
  value = fastValueOfText(valueText);
  return EFastMatch::kMatched;
}

int matchDataLine(std::string_view line, std::size_t separator, const SValueDesc* table,
                  const bool* found, int count, const CCodeIndex& index, std::string& scratch,
                  double& value) {
  int entry = kNoEntry;
  switch (matchLineFast(line, separator, found, index, entry, value)) {
    case EFastMatch::kMatched:
      return entry;
    case EFastMatch::kIgnored:
      return kNoEntry;
    case EFastMatch::kUndecided:
      break;
  }
  scratch.assign(line);
  return matchLineLiteral(scratch, table, found, count, value);
}
