// Differential harness of the block readers.
//
// The readers take their lines in big chunks and match ordinary lines by a
// code lookup; the model below reads with std::getline and matches every line
// by the plain rule (strip the suffixes as the table is walked, then search
// each open code in the line), the way the recorders' data was always read.
// Both see the same bytes, cut into two files so that a pending header is
// carried from one file into the next, and must deliver the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "input_provider/block_reader.h"
#include "input_provider/line_reader.h"
#include "input_provider/line_value.h"
#include "input_provider/sensor_tables.h"

namespace fuzzing {

struct CModelReader {
  std::int64_t lSec = 0;
  bool bNewBlock = false;

  template <int kCount>
  int read(std::istream& file, timespec& time, double* values, const SValueDesc* table) {
    bool found[kCount] = {};
    int count = 0;
    long lines = 0;
    std::string line;
    auto finish = [&]() {
      time.tv_sec = static_cast<std::time_t>(static_cast<std::uint64_t>(time.tv_sec) +
                                             static_cast<std::uint64_t>(lSec));
      for (int i = 0; i < kCount; ++i) {
        if (!found[i]) {
          values[i] = std::numeric_limits<double>::quiet_NaN();
          ++count;
        }
      }
    };
    while (std::getline(file, line)) {
      // A line too long to be a sensor line is dropped whole, as if absent.
      if (line.size() > CLineReader::kMaxLineLength) continue;
      ++lines;
      if (line.find(';') == std::string::npos) {
        const std::int64_t seconds = std::strtoll(line.c_str(), nullptr, 10);
        if (!bNewBlock) {
          bNewBlock = true;
          lSec = seconds;
          continue;
        }
        finish();
        lSec = seconds;
        return count;
      }
      for (int i = 0; i < kCount; ++i) {
        if (found[i]) continue;
        replace(line, "_XQ001", "");
        replace(line, "_XQ01", "");
        replace(line, "XQ01", "");
        if (line.find(table[i].strName) != std::string::npos) {
          found[i] = true;
          values[i] = get_value(line);
          ++count;
          break;
        }
      }
      if (count == kCount) {
        bNewBlock = false;
        time.tv_sec = static_cast<std::time_t>(static_cast<std::uint64_t>(time.tv_sec) +
                                               static_cast<std::uint64_t>(lSec));
        return count;
      }
    }
    if (lines == 0) return count;
    bNewBlock = false;
    finish();
    return count;
  }
};

inline bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // tells 0.0 from -0.0
}

// Replays `data` through a fresh reader under test (`read` of a TReader)
// and the model. The first two bytes choose where the first file ends; the
// third the date of the files.
template <int kCount, typename TReader, typename TRecord>
void compareReaders(const std::uint8_t* data, std::size_t size,
                    int (TReader::*read)(std::istream&, TRecord*), const SValueDesc* table) {
  if (size < 3) return;
  const std::size_t cut = (data[0] | (data[1] << 8)) % (size - 2 + 1);
  const std::time_t date = static_cast<std::time_t>(data[2]) * 86400 * 365;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string files[2] = {bytes.substr(0, std::min(cut, bytes.size())),
                                bytes.substr(std::min(cut, bytes.size()))};

  TReader reader;
  CModelReader model;
  for (const std::string& content : files) {
    std::istringstream underTest(content);
    std::istringstream modelFile(content);
    for (int block = 0;; ++block) {
      TRecord got{};
      TRecord expected{};
      got.time.tv_sec = expected.time.tv_sec = date;
      const int gotCount = (reader.*read)(underTest, &got);
      const int expectedCount =
          model.template read<kCount>(modelFile, expected.time, expected.values, table);
      if (gotCount != expectedCount) std::abort();
      if (gotCount == 0) break;
      if (got.time.tv_sec != expected.time.tv_sec || got.time.tv_nsec != 0) std::abort();
      for (int i = 0; i < kCount; ++i) {
        if (!sameValue(got.values[i], expected.values[i])) std::abort();
      }
      if (block > 1000000) std::abort();  // a reader that never ends
    }
  }
}

}  // namespace fuzzing
