// Block readers of recorded M and T files.
//
// A file is a sequence of blocks: a header line (no ";") holding the block's
// seconds from the start of the day, then data lines "CODE;value" in any
// order. Lines are what std::getline yields.
//
// A reader keeps the seconds of the latest header (lSec) and whether it holds
// a header whose block it has not delivered (bNewBlock) for its whole life,
// across files: a file cut inside a block hands its pending header to the
// next file. The replay keeps one reader of each kind for the whole run; a
// fresh reader starts as the program does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <istream>
#include <string>

#include "input_provider/emulation_records.h"
#include "input_provider/line_matcher.h"
#include "input_provider/line_reader.h"
#include "input_provider/sensor_tables.h"

// A reader's state between files: a header read whose block was not
// delivered (a file cut right after a header, or a pairing that stopped
// before this file's end) and its seconds.
struct SBlockCarry {
  std::int64_t seconds = 0;
  bool pendingHeader = false;
  bool operator==(const SBlockCarry&) const = default;
};

// The reader of one sensor table; CBlockReaderM and CBlockReaderT give it
// its record type.
class CBlockReader {
 public:
  // `table` (of `tableSize` entries, at most kValuesMCount) must outlive the
  // reader.
  CBlockReader(const SValueDesc* table, int tableSize);

  // Reads the next block: adds the block's seconds to time.tv_sec (the
  // caller sets the date first) and fills the table's values, NaN for each
  // sensor missing from the block. Returns the table size, or 0 when no line
  // is left to read.
  int readBlock(std::istream& file, timespec& time, double* values);

  // Lines dropped as too long to be sensor lines, since the reader was made.
  std::size_t discardedLongLines() const { return lineReader_.discardedLines(); }

  // Whether the reader holds a header whose block it has not delivered: the
  // next block it delivers then carries that header's seconds, whichever
  // file its lines come from.
  bool holdsPendingHeader() const { return bNewBlock; }
  // What the reader hands from one file to the next. A re-analysis that
  // starts at a later file restores what the run would have carried there.
  SBlockCarry carry() const { return {lSec, bNewBlock}; }
  void restore(const SBlockCarry& carried) {
    lSec = carried.seconds;
    bNewBlock = carried.pendingHeader;
  }

 private:
  int fillMissing(double* values) const;
  // Records a sensor's value; true when the block has every sensor.
  bool take(int entry, double value, double* values, int& count);
  // Takes the ordinary lines at the front of the bytes read (counting them
  // in `lines`); true when they completed the block.
  bool takeOrdinaryLines(double* values, int& count, long& lines);

  const SValueDesc* table_;
  int tableSize_;
  CCodeIndex index_;
  std::int64_t lSec = 0;
  bool bNewBlock = false;
  // Which sensors the block being read has given; room for the larger table.
  std::array<bool, kValuesMCount> bFound{};
  static_assert(kValuesTCount <= kValuesMCount);
  CLineReader lineReader_;
  std::string scratch_;  // reused for the lines that need a copy
};

// The reader of M files (g_ValueDescM, 49 values).
class CBlockReaderM {
 public:
  // 49 when a sample was delivered, 0 at the end of the data.
  int read_input_chunk_m(std::istream& file, TEmulationInputM* record) {
    return reader_.readBlock(file, record->time, record->values);
  }
  std::size_t discardedLongLines() const { return reader_.discardedLongLines(); }
  bool holdsPendingHeader() const { return reader_.holdsPendingHeader(); }
  SBlockCarry carry() const { return reader_.carry(); }
  void restore(const SBlockCarry& carried) { reader_.restore(carried); }

 private:
  CBlockReader reader_{g_ValueDescM, kValuesMCount};
};

// The reader of T files (g_ValueDescT, 13 values).
class CBlockReaderT {
 public:
  // 13 when a sample was delivered, 0 at the end of the data.
  int read_input_chunk_t(std::istream& file, TEmulationInputT* record) {
    return reader_.readBlock(file, record->time, record->values);
  }
  std::size_t discardedLongLines() const { return reader_.discardedLongLines(); }
  bool holdsPendingHeader() const { return reader_.holdsPendingHeader(); }
  SBlockCarry carry() const { return reader_.carry(); }
  void restore(const SBlockCarry& carried) { reader_.restore(carried); }

 private:
  CBlockReader reader_{g_ValueDescT, kValuesTCount};
};

// The readers of a run, one of each kind, kept from file to file: what one
// file leaves pending carries into the next.
struct SRunReaders {
  CBlockReaderM m;
  CBlockReaderT t;
};
