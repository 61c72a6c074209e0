#include "input_provider/block_reader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "input_provider/ordinary_line.h"
#include "input_provider/plain_decimal.h"

// Ordinary lines are parsed in the line reader's buffer, past their end.
static_assert(CLineReader::kReadAhead >= plain_decimal::kReadAhead);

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

bool CBlockReader::take(int entry, double value, double* values, int& count) {
  bFound[entry] = true;
  values[entry] = value;
  return ++count == tableSize_;
}

bool CBlockReader::takeOrdinaryLines(double* values, int& count, long& lines) {
  // A cursor of its own over the unread bytes, handed back once: the reader
  // is not touched per line.
  const std::string_view bytes = lineReader_.unread();
  std::size_t taken = 0;
  bool full = false;
  while (!full) {
    int entry = kNoEntry;
    double value = 0.0;
    const std::size_t length = matchOrdinaryLine(
        std::string_view(bytes.data() + taken, bytes.size() - taken), index_, entry, value);
    if (length == 0) break;
    taken += length;
    ++lines;
    if (!bFound[entry]) full = take(entry, value, values, count);
  }
  lineReader_.skip(taken);
  return full;
}

int CBlockReader::readBlock(std::istream& file, timespec& time, double* values) {
  std::fill_n(bFound.begin(), tableSize_, false);
  int count = 0;
  long lines = 0;
  std::string_view line;
  lineReader_.attach(file);
  for (;;) {
    // Nearly every line is an ordinary one, taken straight from the
    // reader's bytes; the rest go the general way.
    if (takeOrdinaryLines(values, count, lines)) break;
    int entry = kNoEntry;
    double value = 0.0;
    if (!lineReader_.next(line)) {
      if (lines == 0) return count;
      bNewBlock = false;
      addSeconds(time, lSec);
      return count + fillMissing(values);
    }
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
    entry =
        matchDataLine(line, separator, table_, bFound.data(), tableSize_, index_, scratch_, value);
    if (entry == kNoEntry) continue;
    if (take(entry, value, values, count)) break;
  }
  // Every sensor of the table was given.
  bNewBlock = false;
  addSeconds(time, lSec);
  return count;
}
