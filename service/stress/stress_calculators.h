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

#include <string>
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

// The per-sample work on the three lists, in calculator order; the service's
// stress module and the benchmark that measures the calculators both run it.
// The lists hold their calculators by value, so every element is exactly
// of its list's type and the calls need no virtual dispatch.
//
// Every calculator's clearValues, then its setData.
void takeSampleInputs(std::vector<CCalcStress>& nodeCalcs1, std::vector<CCalcStress>& nodeCalcs2,
                      std::vector<CCalcStressPipe>& pipeCalcs, const CTirelInput& input);
// Every calculator's calcStress.
void computeSampleStresses(std::vector<CCalcStress>& nodeCalcs1,
                           std::vector<CCalcStress>& nodeCalcs2,
                           std::vector<CCalcStressPipe>& pipeCalcs, int second, long time,
                           const std::string& timeText, bool wantPoint, CStressData& point);
