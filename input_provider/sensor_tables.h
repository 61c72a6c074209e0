// The sensor tables of the recorded files: entry i of g_ValueDescM names slot
// valuesM[i] of CTirelInput, entry j of g_ValueDescT slot valuesT[j]. The
// order is the record's slot order and must never change: the service reads
// the slots by position.
#pragma once

#include <string>

#include "common/queue_records.h"

struct SValueDesc {
  std::string strName;  // plant sensor code, 12 characters
  bool bFound = false;  // taken from a data line in the block being read
};

extern SValueDesc g_ValueDescM[kValuesMCount];
extern SValueDesc g_ValueDescT[kValuesTCount];

// Every sensor code is this long; the line matcher relies on it.
inline constexpr std::size_t kSensorCodeLength = 12;
