// The samples of one recorded day: M and T blocks paired by their second.
//
// A recorder can lose a block in one file only, write one twice, or leave a
// block out of order; a file cut after a header hands that header to the
// next day's file. Pairing by position, or by walking both files in step,
// would then give samples the T values of another second, or lose every
// block behind the stray one. So the whole T file of the day is indexed by
// second first, and each M block, in the M file's order, takes the first T
// block of its second not taken yet (the k-th M block of a second pairs with
// the k-th T block of that second). The worst a stray, stale or
// out-of-order block costs is itself.
//
// Samples go out in the M file's order, one as soon as its M block found its
// partner. A stretch of M blocks without a partner (consecutive in the file,
// seconds ascending) is named in one line when it ends: before the sample
// that ends it, or when the M file ends. The stretches of T blocks no M block
// took are named after the day's last sample, in the T file's order.
//
// A block whose header second lies outside 0..86400 cannot belong to the
// file's day (a corrupted header, e.g. 540000 for 54000): it is skipped with
// one line naming the file and the block. A block whose header the reader
// carried over from the previous file (that file ended after a header) holds
// a second of another day: it is dropped with one line.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "common/queue_records.h"
#include "input_provider/block_reader.h"

class CDayPairing {
 public:
  // Receives each report line, without its newline.
  using CReport = std::function<void(const std::string& line)>;

  // `date`: midnight of the day, from the file name. The blocks are read by
  // the run's readers, whose state carries on into the next day. Lines go to
  // `report` (none when empty). The readers, streams and names must outlive
  // the pairing.
  CDayPairing(CBlockReaderM& readerM, CBlockReaderT& readerT, std::istream& fileM,
              std::istream& fileT, const std::string& pathM, const std::string& pathT,
              std::int64_t date, CReport report);
  // Names the stretches still open, and the T blocks no M block took once
  // the M file was read to its end. Call when done with the day.
  void finish();

  // The next sample: an M block and the T block of the same second. False
  // when the M file has no block left. A file that is empty or missing
  // leaves every block of the other unpaired: they are read and named like
  // any other stretch.
  bool next(CTirelInput& sample);

 private:
  // A run of dropped blocks of one file, named in one line.
  struct SStretch {
    const std::string& path;
    const std::string& partnerPath;
    bool open = false;
    std::int64_t first = 0;
    std::int64_t last = 0;
  };
  struct SBlockT {
    std::int64_t second = 0;
    double values[kValuesTCount]{};
  };

  bool indexT();
  bool takeT(std::int64_t second, double* values);
  bool usable(std::int64_t blockNumber, std::int64_t second, bool carried, const std::string& path);
  void extend(SStretch& stretch, std::int64_t second);
  void endStretch(SStretch& stretch);
  void reportUnpairedT();

  CBlockReaderM& readerM;
  CBlockReaderT& readerT;
  std::istream& fileM;
  std::istream& fileT;
  std::int64_t date;
  CReport report;
  // Whether each reader began the day holding the previous file's header.
  bool carriedM;
  bool carriedT;
  std::int64_t blocksM = 0;  // read so far
  bool indexed = false;
  bool endOfM = false;
  SStretch stretchM;
  SStretch stretchT;
  // The day's T blocks in file order; for each second the first block not
  // taken yet, and for each block the next one of its second (-1: none).
  std::vector<SBlockT> blocksT;
  std::vector<std::int32_t> nextOfSecond;
  std::vector<std::int32_t> firstUntaken;
  std::vector<bool> taken;
  std::int64_t surplusT = 0;  // blocks beyond kMaxBlocksPerSecond
};
