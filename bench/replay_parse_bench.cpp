// Parsing speed of recorded plant days.
//
// A plant day at one sample per second is 86,400 blocks: about 125 MB of M
// and T text. The day is generated into a temporary folder once per run (it
// is too big to keep in the repository). Goal: at least 500 MB/s.
//
//   cmake -S . -B build -DSTRESS_BUILD_BENCH=ON && cmake --build build --target replay_parse_bench
//   build/bench/replay_parse_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/testing/process_runner.h"
#include "input_provider/block_reader.h"
#include "input_provider/line_matcher.h"
#include "input_provider/sensor_tables.h"

namespace {

constexpr int kSamplesPerDay = 86400;

// Writes one day's block file: a header with the second of the day, then one
// "CODE;value" line per sensor in table order, as the plant recorder does.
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
          std::snprintf(line, sizeof line, "%s;%.6f\n", table[i].strName.c_str(), value);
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

// Reads both files block by block, pairing them as the replay driver does.
void BM_ParseRecordedDay(benchmark::State& state) {
  const CRecordedDay& day = recordedDay();
  long samples = 0;
  for (auto _ : state) {
    CBlockReaderM readerM;
    CBlockReaderT readerT;
    std::ifstream fileM(day.pathM());
    std::ifstream fileT(day.pathT());
    TEmulationInputM inputM{};
    TEmulationInputT inputT{};
    samples = 0;
    for (;;) {
      inputM.time = {};
      inputT.time = {};
      if (readerM.read_input_chunk_m(fileM, &inputM) != kValuesMCount) break;
      if (readerT.read_input_chunk_t(fileT, &inputT) != kValuesTCount) break;
      benchmark::DoNotOptimize(inputM);
      benchmark::DoNotOptimize(inputT);
      ++samples;
    }
  }
  if (samples != kSamplesPerDay) state.SkipWithError("wrong number of samples");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * day.bytes()));
  state.counters["day_MB"] = static_cast<double>(day.bytes()) / 1e6;
}
// Figures per CPU second of this process: the machine is often shared.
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
