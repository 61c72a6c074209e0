// One parsed block of a recorded M or T file. TEmulationInputM is laid out
// like the head of CTirelInput (time and valuesM), so the driver copies it
// over that part in one piece.
#pragma once

#include <cstddef>
#include <ctime>

#include "common/queue_records.h"

struct TEmulationInputM {
  timespec time;
  double values[kValuesMCount];
};

struct TEmulationInputT {
  timespec time;
  double values[kValuesTCount];
};

static_assert(sizeof(TEmulationInputM) == offsetof(CTirelInput, valuesT));
static_assert(offsetof(TEmulationInputM, values) == offsetof(CTirelInput, valuesM));
