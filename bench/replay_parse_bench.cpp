// Parsing speed of recorded plant days.
//
// A plant day at one sample per second is 86,400 blocks: about 158 MB of M
// and T text. The day is generated into a temporary folder once per run (it
// is too big to keep in the repository). Goal: at least 1 GB/s, and at most
// 1.5 times the floor: the same bytes read the same way, lines found with
// memchr and each value converted once (std::from_chars), with no sensor
// matching beyond taking the lines in table order.
//
//   cmake -S . -B build -DSTRESS_BUILD_BENCH=ON && cmake --build build --target replay_parse_bench
//   build/bench/replay_parse_bench
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/floor_ratio.h"
#include "common/testing/process_runner.h"
#include "input_provider/block_reader.h"
#include "input_provider/line_matcher.h"
#include "input_provider/sensor_tables.h"

namespace {

constexpr int kSamplesPerDay = 86400;

// Writes one day's block file: a header with the second of the day, then one
// "CODE_XQ01;value" line per sensor in table order, as the plant recorder
// (and make_recording) names them.
std::uintmax_t writeDay(const std::string& path, const SValueDesc* table, int count) {
  std::ofstream out(path, std::ios::binary);
  char line[64];
  unsigned state = 12345;
  for (int second = 0; second < kSamplesPerDay; ++second) {
    out << second << '\n';
    for (int i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      const double value = static_cast<double>(state % 2000000u) / 1000.0 - 1000.0;
      const int length =
          std::snprintf(line, sizeof line, "%s_XQ01;%.6f\n", table[i].strName.c_str(), value);
      out.write(line, length);
    }
  }
  out.close();
  return std::filesystem::file_size(path);
}

class CRecordedDay {
 public:
  CRecordedDay()
      : pathM_(folder_ / "qbx1_2024_03_07M.stress"), pathT_(folder_ / "qbx1_2024_03_07T.stress") {
    bytes_ = writeDay(pathM_, g_ValueDescM, kValuesMCount) +
             writeDay(pathT_, g_ValueDescT, kValuesTCount);
  }
  const std::string& pathM() const { return pathM_; }
  const std::string& pathT() const { return pathT_; }
  std::uintmax_t bytes() const { return bytes_; }

 private:
  const testsupport::TempDir folder_;
  std::string pathM_, pathT_;
  std::uintmax_t bytes_ = 0;
};

const CRecordedDay& recordedDay() {
  static const CRecordedDay day;
  return day;
}

// Folds a sample's values into a sum of their bits, so that the reader and
// the floor can be shown to deliver the same values.
std::uint64_t foldBits(std::uint64_t sum, const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    sum = sum * 31 + bits;
  }
  return sum;
}

// The reader: both files block by block, paired as the replay driver does.
[[gnu::noinline]] long readDay(const CRecordedDay& day, std::uint64_t& check) {
  CBlockReaderM readerM;
  CBlockReaderT readerT;
  std::ifstream fileM(day.pathM());
  std::ifstream fileT(day.pathT());
  TEmulationInputM inputM{};
  TEmulationInputT inputT{};
  long samples = 0;
  for (;;) {
    inputM.time = {};
    inputT.time = {};
    if (readerM.read_input_chunk_m(fileM, &inputM) != kValuesMCount) break;
    if (readerT.read_input_chunk_t(fileT, &inputT) != kValuesTCount) break;
    benchmark::DoNotOptimize(inputM);
    benchmark::DoNotOptimize(inputT);
    check = foldBits(foldBits(check, inputM.values, kValuesMCount), inputT.values, kValuesTCount);
    ++samples;
  }
  return samples;
}

// The floor's scan of one file: lines found with memchr in chunks read as
// the reader reads them, a header's seconds and each value converted once,
// values taken in line order.
class CFloorScan {
 public:
  explicit CFloorScan(const std::string& path) : file_(path, std::ios::binary) {}

  // One block into `values` (count of them); false at the end of the file.
  bool block(long& seconds, double* values, int count) {
    std::string_view line;
    if (!next(line)) return false;
    std::from_chars(line.data(), line.data() + line.size(), seconds);
    for (int i = 0; i < count; ++i) {
      if (!next(line)) return false;
      const char* separator = static_cast<const char*>(std::memchr(line.data(), ';', line.size()));
      if (separator == nullptr) return false;
      std::from_chars(separator + 1, line.data() + line.size(), values[i]);
    }
    return true;
  }

 private:
  bool next(std::string_view& line) {
    for (;;) {
      const void* newline = std::memchr(buffer_.get() + begin_, '\n', end_ - begin_);
      if (newline != nullptr) {
        const char* at = static_cast<const char*>(newline);
        line = std::string_view(buffer_.get() + begin_, at - (buffer_.get() + begin_));
        begin_ = static_cast<std::size_t>(at - buffer_.get()) + 1;
        return true;
      }
      std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      file_.read(buffer_.get() + end_, static_cast<std::streamsize>(kChunk));
      const auto got = static_cast<std::size_t>(file_.gcount());
      if (got == 0) return false;
      end_ += got;
    }
  }

  static constexpr std::size_t kChunk = 1 << 18;
  std::ifstream file_;
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(2 * kChunk);
  std::size_t begin_ = 0, end_ = 0;
};

[[gnu::noinline]] long scanDay(const CRecordedDay& day, std::uint64_t& check) {
  CFloorScan scanM(day.pathM());
  CFloorScan scanT(day.pathT());
  double valuesM[kValuesMCount];
  double valuesT[kValuesTCount];
  long samples = 0;
  long secondsM = 0, secondsT = 0;
  while (scanM.block(secondsM, valuesM, kValuesMCount) &&
         scanT.block(secondsT, valuesT, kValuesTCount)) {
    benchmark::DoNotOptimize(valuesM);
    benchmark::DoNotOptimize(valuesT);
    check = foldBits(foldBits(check, valuesM, kValuesMCount), valuesT, kValuesTCount);
    ++samples;
  }
  return samples;
}

// The reader and the floor in turn over the same day. Figures per CPU
// second of this thread: the machine is often shared.
void BM_ParseRecordedDay(benchmark::State& state) {
  const CRecordedDay& day = recordedDay();
  long samples = 0, floorSamples = 0;
  std::uint64_t check = 0, floorCheck = 0;
  std::vector<double> readerSeconds, floorSeconds, ratios;
  for (auto _ : state) {
    check = floorCheck = 0;
    const double start = threadSeconds();
    samples = readDay(day, check);
    const double middle = threadSeconds();
    floorSamples = scanDay(day, floorCheck);
    const double end = threadSeconds();
    readerSeconds.push_back(middle - start);
    floorSeconds.push_back(end - middle);
    ratios.push_back((middle - start) / (end - middle));
  }
  if (samples != kSamplesPerDay || floorSamples != kSamplesPerDay) {
    state.SkipWithError("wrong number of samples");
  } else if (check != floorCheck) {
    state.SkipWithError("the floor's values differ from the reader's");
  }
  const double megabytes = static_cast<double>(day.bytes()) / 1e6;
  state.counters["day_MB"] = megabytes;
  state.counters["reader_MB_per_s"] = megabytes / median(readerSeconds);
  state.counters["floor_MB_per_s"] = megabytes / median(floorSeconds);
  state.counters["ratio_to_floor"] = median(ratios);
}
BENCHMARK(BM_ParseRecordedDay)->Unit(benchmark::kMillisecond);

// A recording whose line never ends: a crashed recorder's run of NUL bytes
// (range(0) MiB, then one block). The time per MiB must stay flat as the
// line grows (the reader is linear in it), and the memory bounded: the line
// is dropped as it is read.
void BM_EndlessLine(benchmark::State& state) {
  const std::size_t mebibytes = static_cast<std::size_t>(state.range(0));
  const testsupport::TempDir folder;
  const std::string path = folder / "qbx1_2024_03_07M.stress";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < mebibytes; ++i) out << chunk;
    out << "\n3600\n" << g_ValueDescM[0].strName << ";1.5\n";
  }
  int count = 0;
  for (auto _ : state) {
    CBlockReaderM reader;
    std::ifstream file(path, std::ios::binary);
    TEmulationInputM input{};
    count = reader.read_input_chunk_m(file, &input);
    benchmark::DoNotOptimize(input);
  }
  if (count != kValuesMCount) state.SkipWithError("the block after the long line was lost");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (mebibytes << 20)));
}
BENCHMARK(BM_EndlessLine)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// One ordinary line against an empty block (its entry is last in the table,
// the literal rule's worst case), by the fast path and by the literal rule.
void BM_MatchLine(benchmark::State& state, bool literal) {
  const bool found[kValuesMCount] = {};
  static const CCodeIndex index(g_ValueDescM, kValuesMCount);
  const std::string text = g_ValueDescM[kValuesMCount - 1].strName + ";157.123456";
  std::string line, scratch;
  for (auto _ : state) {
    line = text;
    double value = 0.0;
    const int entry = literal ? matchLineLiteral(line, g_ValueDescM, found, kValuesMCount, value)
                              : matchDataLine(line, line.find(';'), g_ValueDescM, found,
                                              kValuesMCount, index, scratch, value);
    benchmark::DoNotOptimize(entry);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK_CAPTURE(BM_MatchLine, fast, false);
BENCHMARK_CAPTURE(BM_MatchLine, literal, true);

}  // namespace
