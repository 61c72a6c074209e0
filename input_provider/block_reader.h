// Block readers of recorded M and T files.
//
// A file is a sequence of blocks: a header line (no ";") holding the block's
// seconds from the start of the day, then data lines "CODE;value" in any
// order. Lines are what std::getline yields.
//
// Each reader keeps the seconds of the latest header (lSec) and whether it
// holds a header whose block it has not delivered (bNewBlock) for the whole
// run, across files: a file cut inside a block hands its pending header to
// the next file.
#pragma once

#include <cstddef>
#include <istream>

#include "emulation_records.h"

// Reads the next block into `record`: adds the block's seconds to
// record->time.tv_sec (the caller sets the date first) and fills the 49 values,
// NaN for each sensor missing from the block. Returns 49, or 0 when no line is
// left to read.
int read_input_chunk_m(std::istream& file, TEmulationInputM* record);

// The same for a T file: 13 values.
int read_input_chunk_t(std::istream& file, TEmulationInputT* record);

// Lines the M (T) reader dropped as too long to be sensor lines, since the
// program started.
std::size_t discardedLongLinesM();
std::size_t discardedLongLinesT();

// Forgets both readers' pending headers, as at program start. For tests and
// benchmarks that replay several independent recordings in one process.
void resetReaderState();
