// The 44 stress calculators of the plant, built once by the stress module
// and, the same way, by the benchmark that measures them.
//
// For each of the 4 loops: 2 type-1 nodes on leg 1 and 3 type-2 nodes on
// leg 2, each in measurement variants 0 and 1 (loops nest as loop, variant,
// node, so the secondary calculators of a loop follow its primary ones);
// then the connecting pipe's nodes 1 and 2 in variants 0 and 1. Primary
// calculators (variant 0) take task numbers 1 to 22 in this order; the
// secondary ones keep 0, so they never appear among the reported tasks.
// Every day store holds SigmaB and SigmaM with set-points of 1.0.
#pragma once

#include <vector>

#include "service/calc/CalcStress.h"
#include "service/calc/CalcStressPipe.h"

inline constexpr int kStressLoops = 4;
inline constexpr int kStressVariants = 2;
inline constexpr int kNodesType1 = 2;
inline constexpr int kNodesType2 = 3;
inline constexpr int kPipeNodes = 2;

// Appends the calculators to the three lists, in calculator order.
void appendStressCalculators(std::vector<CCalcStress>& nodeCalcs1,
                             std::vector<CCalcStress>& nodeCalcs2,
                             std::vector<CCalcStressPipe>& pipeCalcs);
