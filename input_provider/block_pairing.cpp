#include "input_provider/block_pairing.h"

#include <cstring>
#include <ctime>
#include <utility>

#include "input_provider/emulation_records.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// A day has one block per second; a few more of one second are kept for M
// blocks written twice, but no more: a T file of bare headers must not make
// the index grow without bound (about 10 MB for a whole day of blocks).
constexpr int kMaxBlocksPerSecond = 4;

// The readers add the header to the date with wrap-around; this takes it
// back out the same way.
std::int64_t secondOfDay(const timespec& time, std::int64_t date) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.tv_sec) -
                                   static_cast<std::uint64_t>(date));
}

}  // namespace

CDayPairing::CDayPairing(CBlockReaderM& readerM, CBlockReaderT& readerT, std::istream& fileM,
                         std::istream& fileT, const std::string& pathM, const std::string& pathT,
                         std::int64_t date, CReport report)
    : readerM(readerM),
      readerT(readerT),
      fileM(fileM),
      fileT(fileT),
      date(date),
      report(std::move(report)),
      carriedM(readerM.holdsPendingHeader()),
      carriedT(readerT.holdsPendingHeader()),
      stretchM{pathM, pathT},
      stretchT{pathT, pathM} {}

// False, with its line, for a block that cannot be paired: a header outside
// the day, or a header of the previous file.
bool CDayPairing::usable(std::int64_t blockNumber, std::int64_t second, bool carried,
                         const std::string& path) {
  if (second < 0 || second > kSecondsPerDay) {
    if (report) {
      report("skipped block " + std::to_string(blockNumber) + " of " + path + ": header second " +
             std::to_string(second) + " is not a second of the day");
    }
    return false;
  }
  if (carried) {
    if (report) {
      report("dropped block of second " + std::to_string(second) +
             " carried over from the previous file into " + path);
    }
    return false;
  }
  return true;
}

bool CDayPairing::indexT() {
  indexed = true;
  firstUntaken.assign(kSecondsPerDay + 1, -1);
  std::vector<std::int32_t> lastOfSecond(kSecondsPerDay + 1, -1);
  std::vector<std::uint8_t> countOfSecond(kSecondsPerDay + 1, 0);
  std::int64_t blockNumber = 0;
  for (;;) {
    TEmulationInputT block{};
    block.time.tv_sec = static_cast<std::time_t>(date);
    if (readerT.read_input_chunk_t(fileT, &block) != kValuesTCount) break;
    ++blockNumber;
    const std::int64_t second = secondOfDay(block.time, date);
    if (!usable(blockNumber, second, carriedT && blockNumber == 1, stretchT.path)) continue;
    if (countOfSecond[second] == kMaxBlocksPerSecond) {
      ++surplusT;
      continue;
    }
    ++countOfSecond[second];
    const auto index = static_cast<std::int32_t>(blocksT.size());
    SBlockT& stored = blocksT.emplace_back();
    stored.second = second;
    std::memcpy(stored.values, block.values, sizeof stored.values);
    nextOfSecond.push_back(-1);
    if (lastOfSecond[second] < 0) {
      firstUntaken[second] = index;
    } else {
      nextOfSecond[lastOfSecond[second]] = index;
    }
    lastOfSecond[second] = index;
  }
  taken.assign(blocksT.size(), false);
  if (surplusT > 0 && report) {
    report("dropped " + std::to_string(surplusT) + " block(s) of " + stretchT.path +
           ": more than " + std::to_string(kMaxBlocksPerSecond) + " blocks of one second");
  }
  return blockNumber > 0;
}

bool CDayPairing::takeT(std::int64_t second, double* values) {
  const std::int32_t index = firstUntaken[second];
  if (index < 0) return false;
  std::memcpy(values, blocksT[index].values, sizeof blocksT[index].values);
  taken[index] = true;
  firstUntaken[second] = nextOfSecond[index];
  return true;
}

void CDayPairing::extend(SStretch& stretch, std::int64_t second) {
  // Seconds that go back start a new stretch, so a line's range is always
  // read forwards.
  if (stretch.open && second < stretch.last) endStretch(stretch);
  if (!stretch.open) stretch.first = second;
  stretch.open = true;
  stretch.last = second;
}

void CDayPairing::endStretch(SStretch& stretch) {
  if (stretch.open && report) {
    report("dropped blocks of seconds " + std::to_string(stretch.first) + " to " +
           std::to_string(stretch.last) + " of " + stretch.path +
           ": no block of the same second in " + stretch.partnerPath);
  }
  stretch.open = false;
}

void CDayPairing::reportUnpairedT() {
  for (std::size_t i = 0; i < blocksT.size(); ++i) {
    if (taken[i]) {
      endStretch(stretchT);
    } else {
      extend(stretchT, blocksT[i].second);
    }
  }
  endStretch(stretchT);
}

void CDayPairing::finish() {
  endStretch(stretchM);
  // Before the M file's end, an untaken T block may still have had a
  // partner: only a day read to its end names them. An M file without a
  // block leaves the whole T file unpaired, named the same way.
  if (!endOfM) return;
  if (!indexed) indexT();
  reportUnpairedT();
}

bool CDayPairing::next(CTirelInput& sample) {
  while (!endOfM) {
    TEmulationInputM blockM{};
    blockM.time.tv_sec = static_cast<std::time_t>(date);
    if (readerM.read_input_chunk_m(fileM, &blockM) != kValuesMCount) {
      endOfM = true;
      break;
    }
    ++blocksM;
    // With an empty or missing T file every M block is unpaired: the file is
    // still read to its end, so that its blocks are named as one stretch and
    // the reader does not stop inside it (a header read there would be
    // carried into the next day's file as if this one had ended on it).
    if (!indexed) indexT();
    const std::int64_t second = secondOfDay(blockM.time, date);
    if (!usable(blocksM, second, carriedM && blocksM == 1, stretchM.path)) continue;
    if (!takeT(second, sample.valuesT)) {
      extend(stretchM, second);
      continue;
    }
    endStretch(stretchM);
    std::memcpy(&sample, &blockM, sizeof blockM);
    return true;
  }
  return false;
}
