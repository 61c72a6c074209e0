#include "input_provider/line_matcher.h"

#include <cstring>

#include "input_provider/line_value.h"
#include "input_provider/plain_decimal.h"

namespace {

// Every sensor code starts with "10J"; a part of the line without a 'J'
// cannot hold one. A part without a 'Q' holds no suffix to strip.
bool mayHoldCode(std::string_view part) {
  return std::memchr(part.data(), 'J', part.size()) != nullptr;
}
bool mayHoldSuffix(std::string_view part) {
  return std::memchr(part.data(), 'Q', part.size()) != nullptr;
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

CCodeIndex::CCodeIndex(const SValueDesc* table, int count) {
  std::memset(entries_, kNoEntry, sizeof entries_);
  for (int i = 0; i < count; ++i) {
    const char* code = table[i].strName.data();
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, code, sizeof head);
    std::memcpy(&tail, code + sizeof head, sizeof tail);
    unsigned slot = slotOf(head, tail);
    while (entries_[slot] != kNoEntry) slot = (slot + 1) % kSlots;
    entries_[slot] = static_cast<std::int8_t>(i);
    heads_[slot] = head;
    tails_[slot] = tail;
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
