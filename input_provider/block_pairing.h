// The samples of one recorded day: M and T blocks paired by their second.
//
// A recorder can lose a block in one file only (a T block missing mid-file).
// Pairing blocks by position would then give every later sample the T values
// of another second, silently. So the blocks are paired by the second of
// their headers: of two blocks with unequal seconds, the earlier one has no
// partner and is dropped, until the seconds meet again. One line names each
// stretch of dropped blocks (file and seconds).
//
// A block whose header second lies outside 0..86400 cannot belong to the
// file's day (a corrupted header, e.g. 540000 for 54000): it is skipped with
// one line naming the file and the block.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "common/queue_records.h"
#include "input_provider/block_reader.h"

class CDayPairing {
 public:
  // Receives each report line, without its newline.
  using CReport = std::function<void(const std::string& line)>;

  // `date`: local midnight of the day, from the file name. The blocks are
  // read by the run's readers, whose state carries on into the next day.
  // Lines go to `report` (none when empty). The readers, streams and names
  // must outlive the pairing.
  CDayPairing(CBlockReaderM& readerM, CBlockReaderT& readerT, std::istream& fileM,
              std::istream& fileT, const std::string& pathM, const std::string& pathT,
              std::int64_t date, CReport report);
  // Names a stretch still open. Call when done with the day.
  void finish();

  // The next sample whose M and T blocks carry the same second; false when
  // either file has no block left.
  bool next(CTirelInput& sample);

 private:
  // One file's side.
  struct CSide {
    const std::string& path;
    const std::string& partnerPath;
    std::int64_t blocks = 0;  // read so far
    bool pending = false;     // a block of `second` waits for its partner
    std::int64_t second = 0;
    bool dropping = false;
    std::int64_t firstDropped = 0;
    std::int64_t lastDropped = 0;
  };

  bool accept(CSide& side, std::int64_t second);
  void drop(CSide& side);
  void endStretch(CSide& side);

  CBlockReaderM& readerM;
  CBlockReaderT& readerT;
  std::istream& fileM;
  std::istream& fileT;
  std::int64_t date;
  CReport report;
  CSide sideM;
  CSide sideT;
  CTirelInput pendingM{};
  double pendingT[kValuesTCount]{};
};
