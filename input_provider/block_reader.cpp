#include "block_reader.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "line_matcher.h"
#include "line_reader.h"
#include "sensor_tables.h"

namespace {

struct CReaderState {
  std::int64_t lSec = 0;
  bool bNewBlock = false;
  CLineReader lineReader;
  std::string scratch;  // reused for the lines that need a copy
};

CReaderState g_StateM;
CReaderState g_StateT;

std::int64_t headerSeconds(std::string_view line, std::string& scratch) {
  scratch.assign(line);  // strtoll reads up to a '\0'
  return std::strtoll(scratch.c_str(), nullptr, 10);
}

// A corrupt header can hold any 64-bit number; the sum wraps instead of
// overflowing.
void addSeconds(timespec& time, std::int64_t seconds) {
  time.tv_sec = static_cast<std::time_t>(static_cast<std::uint64_t>(time.tv_sec) +
                                         static_cast<std::uint64_t>(seconds));
}

int fillMissing(const SValueDesc* table, int count, double* values) {
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    if (!table[i].bFound) {
      values[i] = std::numeric_limits<double>::quiet_NaN();
      ++filled;
    }
  }
  return filled;
}

int readBlock(std::istream& file, timespec& time, double* values, SValueDesc* table, int tableSize,
              const CCodeIndex& index, CReaderState& state) {
  for (int i = 0; i < tableSize; ++i) table[i].bFound = false;
  int count = 0;
  long lines = 0;
  std::string_view line;
  state.lineReader.attach(file);
  while (state.lineReader.next(line)) {
    ++lines;
    const std::size_t separator = line.find(';');
    if (separator == std::string_view::npos) {
      const std::int64_t seconds = headerSeconds(line, state.scratch);
      if (!state.bNewBlock) {
        state.bNewBlock = true;
        state.lSec = seconds;
        continue;
      }
      // The next block's header ends this one.
      addSeconds(time, state.lSec);
      state.lSec = seconds;
      return count + fillMissing(table, tableSize, values);
    }
    double value = 0.0;
    const int entry = matchDataLine(line, separator, table, tableSize, index, state.scratch, value);
    if (entry == kNoEntry) continue;
    table[entry].bFound = true;
    values[entry] = value;
    if (++count == tableSize) {
      state.bNewBlock = false;
      addSeconds(time, state.lSec);
      return count;
    }
  }
  if (lines == 0) return count;
  state.bNewBlock = false;
  addSeconds(time, state.lSec);
  return count + fillMissing(table, tableSize, values);
}

}  // namespace

int read_input_chunk_m(std::istream& file, TEmulationInputM* record) {
  static const CCodeIndex index(g_ValueDescM, kValuesMCount);
  return readBlock(file, record->time, record->values, g_ValueDescM, kValuesMCount, index,
                   g_StateM);
}

int read_input_chunk_t(std::istream& file, TEmulationInputT* record) {
  static const CCodeIndex index(g_ValueDescT, kValuesTCount);
  return readBlock(file, record->time, record->values, g_ValueDescT, kValuesTCount, index,
                   g_StateT);
}

std::size_t discardedLongLinesM() { return g_StateM.lineReader.discardedLines(); }

std::size_t discardedLongLinesT() { return g_StateT.lineReader.discardedLines(); }

void resetReaderState() {
  g_StateM = CReaderState{};
  g_StateT = CReaderState{};
}
