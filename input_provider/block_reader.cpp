#include "input_provider/block_reader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace {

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

}  // namespace

CBlockReader::CBlockReader(const SValueDesc* table, int tableSize)
    : table_(table), tableSize_(tableSize), index_(table, tableSize) {}

int CBlockReader::fillMissing(double* values) const {
  int filled = 0;
  for (int i = 0; i < tableSize_; ++i) {
    if (!bFound[i]) {
      values[i] = std::numeric_limits<double>::quiet_NaN();
      ++filled;
    }
  }
  return filled;
}

int CBlockReader::readBlock(std::istream& file, timespec& time, double* values) {
  std::fill_n(bFound.begin(), tableSize_, false);
  int count = 0;
  long lines = 0;
  std::string_view line;
  lineReader_.attach(file);
  while (lineReader_.next(line)) {
    ++lines;
    const std::size_t separator = line.find(';');
    if (separator == std::string_view::npos) {
      const std::int64_t seconds = headerSeconds(line, scratch_);
      if (!bNewBlock) {
        bNewBlock = true;
        lSec = seconds;
        continue;
      }
      // The next block's header ends this one.
      addSeconds(time, lSec);
      lSec = seconds;
      return count + fillMissing(values);
    }
    double value = 0.0;
    const int entry =
        matchDataLine(line, separator, table_, bFound.data(), tableSize_, index_, scratch_, value);
    if (entry == kNoEntry) continue;
    bFound[entry] = true;
    values[entry] = value;
    if (++count == tableSize_) {
      bNewBlock = false;
      addSeconds(time, lSec);
      return count;
    }
  }
  if (lines == 0) return count;
  bNewBlock = false;
  addSeconds(time, lSec);
  return count + fillMissing(values);
}
