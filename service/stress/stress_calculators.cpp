/*
 * Builds the stress calculators with nested loops, then serves each sample in two passes over the
 * same three lists, which the caller owns. The input pass must come before the stress pass, since
 * it loads the values the stresses are computed from. One counter runs through all three lists
 * while they are built, so the fill order decides the task numbers.
 */
#include "service/stress/stress_calculators.h"

namespace {

// Every task stores SigmaB and SigmaM in its day chart.
constexpr int kTaskParamCount = 2;

void numberTask(CCalcStress& calc, int variant, int& taskCounter) {
  // Only variant 0 advances the counter, so secondaries leave no gaps: with two nodes, loop 0
  // takes 1 and 2, its secondaries 0, and loop 1 starts at 3.
  calc.dayData.taskNo = variant == 0 ? taskCounter++ : 0;
  calc.dayData.paramCount = kTaskParamCount;
  calc.dayData.set_Ustav();
}

void addNodeGroup(std::vector<CCalcStress>& group, CalcStressType type, TypeThreadPipeline leg,
                  int nodes, int& taskCounter) {
  // Counts the elements already there, because the group is appended to; type 1 adds 4 * 2 * 2 =
  // 16.
  group.reserve(group.size() + kStressLoops * kStressVariants * nodes);
  for (int loop = 0; loop < kStressLoops; ++loop) {
    for (int variant = 0; variant < kStressVariants; ++variant) {
      for (int node = 1; node <= nodes; ++node) {
        CCalcStress calc;
        calc.init(type, loop, leg, variant, node);
        numberTask(calc, variant, taskCounter);
        group.push_back(calc);
      }
    }
  }
}

}  // namespace

void appendStressCalculators(std::vector<CCalcStress>& nodeCalcs1,
                             std::vector<CCalcStress>& nodeCalcs2,
                             std::vector<CCalcStressPipe>& pipeCalcs) {
  // Restarts on each call, so a second call on filled lists would repeat the numbers.
  int taskCounter = 1;
  addNodeGroup(nodeCalcs1, CalcStressNodeType1, ThreadPipeline1, kNodesType1, taskCounter);
  // Continues at 9, after the 4 * 2 type-1 primaries, and ends at 20, leaving 21 and 22 for the
  // pipe.
  addNodeGroup(nodeCalcs2, CalcStressNodeType2, ThreadPipeline2, kNodesType2, taskCounter);
  pipeCalcs.reserve(pipeCalcs.size() + kStressVariants * kPipeNodes);
  for (int variant = 0; variant < kStressVariants; ++variant) {
    for (int node = 1; node <= kPipeNodes; ++node) {
      CCalcStressPipe calc;
      calc.init(variant, node);
      numberTask(calc, variant, taskCounter);
      pipeCalcs.push_back(calc);
    }
  }
}

void takeSampleInputs(std::vector<CCalcStress>& nodeCalcs1, std::vector<CCalcStress>& nodeCalcs2,
                      std::vector<CCalcStressPipe>& pipeCalcs, const CTirelInput& input) {
  CCalcStress::takeInputsOfAll(nodeCalcs1, input);
  CCalcStress::takeInputsOfAll(nodeCalcs2, input);
  CCalcStressPipe::takeInputsOfAll(pipeCalcs, input);
}

void computeSampleStresses(std::vector<CCalcStress>& nodeCalcs1,
                           std::vector<CCalcStress>& nodeCalcs2,
                           std::vector<CCalcStressPipe>& pipeCalcs, int second, long time,
                           const std::string& timeText, bool wantPoint, CStressData& point) {
  CCalcStress::calcStressOfAll(nodeCalcs1, second, time, timeText, wantPoint, point);
  CCalcStress::calcStressOfAll(nodeCalcs2, second, time, timeText, wantPoint, point);
  CCalcStressPipe::calcStressOfAll(pipeCalcs, second, time, timeText, wantPoint, point);
}
