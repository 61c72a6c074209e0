// The sensor tables of the recorded files: entry i of g_ValueDescM names slot
// valuesM[i] of CTirelInput, entry j of g_ValueDescT slot valuesT[j]. The
// order is the record's slot order and must never change: the service reads
// the slots by position.
#pragma once

#include <string>

#include "common/queue_records.h"

// The tables never change: which sensors a block has given so far is kept by
// the block reader that reads it.
struct SValueDesc {
  std::string strName;  // plant sensor code, 12 characters
};

extern const SValueDesc g_ValueDescM[kValuesMCount];
extern const SValueDesc g_ValueDescT[kValuesTCount];

// Every sensor code is this long; the line matcher relies on it.
inline constexpr std::size_t kSensorCodeLength = 12;
