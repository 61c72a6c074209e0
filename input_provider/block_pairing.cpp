#include "input_provider/block_pairing.h"

#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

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
      sideM{pathM, pathT},
      sideT{pathT, pathM} {}

bool CDayPairing::accept(CSide& side, std::int64_t second) {
  ++side.blocks;
  if (second < 0 || second > kSecondsPerDay) {
    if (report) {
      report("skipped block " + std::to_string(side.blocks) + " of " + side.path +
             ": header second " + std::to_string(second) + " is not a second of the day");
    }
    return false;
  }
  side.second = second;
  side.pending = true;
  return true;
}

void CDayPairing::drop(CSide& side) {
  if (!side.dropping) side.firstDropped = side.second;
  side.dropping = true;
  side.lastDropped = side.second;
  side.pending = false;
}

void CDayPairing::endStretch(CSide& side) {
  if (side.dropping && report) {
    report("dropped blocks of seconds " + std::to_string(side.firstDropped) + " to " +
           std::to_string(side.lastDropped) + " of " + side.path +
           ": no block of the same second in " + side.partnerPath);
  }
  side.dropping = false;
}

void CDayPairing::finish() {
  endStretch(sideM);
  endStretch(sideT);
}

bool CDayPairing::next(CTirelInput& sample) {
  for (;;) {
    if (!sideM.pending) {
      TEmulationInputM blockM{};
      blockM.time.tv_sec = static_cast<std::time_t>(date);
      if (readerM.read_input_chunk_m(fileM, &blockM) != kValuesMCount) return false;
      if (!accept(sideM, secondOfDay(blockM.time, date))) continue;
      std::memcpy(&pendingM, &blockM, sizeof blockM);
    }
    if (!sideT.pending) {
      TEmulationInputT blockT{};
      blockT.time.tv_sec = static_cast<std::time_t>(date);
      if (readerT.read_input_chunk_t(fileT, &blockT) != kValuesTCount) return false;
      if (!accept(sideT, secondOfDay(blockT.time, date))) continue;
      std::memcpy(pendingT, blockT.values, sizeof pendingT);
    }
    if (sideM.second != sideT.second) {
      drop(sideM.second < sideT.second ? sideM : sideT);
      continue;
    }
    endStretch(sideM);
    endStretch(sideT);
    sideM.pending = false;
    sideT.pending = false;
    sample = pendingM;
    std::memcpy(sample.valuesT, pendingT, sizeof sample.valuesT);
    return true;
  }
}
