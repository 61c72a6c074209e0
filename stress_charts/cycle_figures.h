// Fills the pages' cycle figures (day_cycles.h) from a database's cycle
// tables. The caller asks CCycleReader::hasTables first: a database without
// them shows no cycles.
#pragma once

#include <string>

#include "result_recorder/cycle_reader.h"
#include "result_recorder/fatigue_curve.h"
#include "stress_charts/day_cycles.h"

// The cycles of the local day "YYYY-MM-DD"; the day's usage when curve is
// given.
bool readDayCycles(CCycleReader& reader, const std::string& day, const SFatigueCurve* curve,
                   SDayCycles& cycles, std::string& error);

// Every node's usage over the whole history, closed cycles and residue.
bool readUsageToDate(CCycleReader& reader, const SFatigueCurve& curve, SUsageToDate& usage,
                     std::string& error);
