// Data lines of any content.
//
// get_value against its rule written out with strtod, and the reader's fast
// line matcher and its ordinary line against the plain rule, for every
// combination of sensors already filled in the block: the fast paths may
// only answer where their answer is provably the plain one.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "input_provider/line_matcher.h"
#include "input_provider/line_reader.h"
#include "input_provider/line_value.h"
#include "input_provider/ordinary_line.h"
#include "input_provider/sensor_tables.h"

namespace {

bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

double modelValue(const std::string& line) {
  const std::size_t separator = line.find(';');
  const std::string text = separator == std::string::npos ? "" : line.substr(separator + 1);
  if (line.find("1.#QNAN") != std::string::npos || text == "nan") return NAN;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // A text without a number is a missing value, as the recorders mark it.
  return end == text.c_str() ? NAN : value;
}

template <int kCount>
void compareMatchers(const SValueDesc (&table)[kCount], std::uint64_t openMask,
                     const std::string& line, std::size_t separator) {
  static const CCodeIndex index(table, kCount);
  // Which sensors the block has already given.
  bool found[kCount];
  for (int i = 0; i < kCount; ++i) found[i] = ((openMask >> i) & 1) != 0;

  std::string scratch;
  double fastValue = 0.0;
  const int fastEntry =
      matchDataLine(line, separator, table, found, kCount, index, scratch, fastValue);
  std::string literalLine = line;
  double literalValue = 0.0;
  const int literalEntry = matchLineLiteral(literalLine, table, found, kCount, literalValue);
  if (fastEntry != literalEntry) std::abort();
  if (fastEntry != kNoEntry && !sameValue(fastValue, literalValue)) std::abort();
}

// The ordinary line as the block reader takes it from its buffer (`bytes`
// followed by the read-ahead and nothing more): a line it takes must be one
// whole line whose literal answer is the same.
template <int kCount>
void compareOrdinaryLine(const SValueDesc (&table)[kCount], std::uint64_t openMask,
                         const std::string& bytes) {
  static const CCodeIndex index(table, kCount);
  bool found[kCount];
  for (int i = 0; i < kCount; ++i) found[i] = ((openMask >> i) & 1) != 0;

  std::vector<char> buffer(bytes.size() + CLineReader::kReadAhead, '\0');
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  int entry = kNoEntry;
  double value = 0.0;
  const std::size_t length =
      matchOrdinaryLine(std::string_view(buffer.data(), bytes.size()), index, entry, value);
  if (length == 0) return;
  if (length > bytes.size() || bytes[length - 1] != '\n') std::abort();
  std::string line = bytes.substr(0, length - 1);
  if (line.find('\n') != std::string::npos) std::abort();
  double literalValue = 0.0;
  const int literalEntry = matchLineLiteral(line, table, found, kCount, literalValue);
  if (literalEntry != (found[entry] ? kNoEntry : entry)) std::abort();
  if (literalEntry != kNoEntry && !sameValue(value, literalValue)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t mask = 0;
  std::memcpy(&mask, data, sizeof mask);
  const std::string line(reinterpret_cast<const char*>(data + 8), size - 8);

  if (!sameValue(get_value(line), modelValue(line))) std::abort();

  for (const std::string& bytes : {line, line + "\n"}) {
    compareOrdinaryLine(g_ValueDescM, mask, bytes);
    compareOrdinaryLine(g_ValueDescT, mask >> 49, bytes);
  }

  const std::size_t separator = line.find(';');
  if (separator == std::string::npos) return 0;
  compareMatchers(g_ValueDescM, mask, line, separator);
  compareMatchers(g_ValueDescT, mask >> 49, line, separator);
  return 0;
}
