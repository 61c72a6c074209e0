#include "service/stress/stress_values.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "service/stress/stress_calculators.h"

namespace {

// One family of result slots (type-1 nodes, type-2 nodes or pipe nodes).
struct SlotFamily {
  double* sigmaB;
  double* sigmaR;
  std::int32_t* exceeded;
  int count;
  double* cladding;  // kCladdingPerNode values per slot
};

template <std::size_t N, std::size_t C>
SlotFamily slots(double (&sigmaB)[N], double (&sigmaR)[N], std::int32_t (&exceeded)[N],
                 double (&cladding)[C]) {
  static_assert(C == N * kCladdingPerNode);
  return {sigmaB, sigmaR, exceeded, static_cast<int>(N), cladding};
}

// slot: the calculator's index in its family (its task number's offset).
// Slots outside the family are ignored rather than written out of bounds.
void copyToSlot(const CCalcStress& calc, int slot, const SlotFamily& family) {
  if (slot < 0 || slot >= family.count) return;
  family.sigmaB[slot] = calc.sigmaB;
  family.sigmaR[slot] = calc.sigmaRange;
  family.exceeded[slot] = calc.exceeded ? 1 : 0;
  double* cladding = family.cladding + kCladdingPerNode * slot;
  cladding[0] = calc.claddingA.value;
  cladding[1] = calc.claddingB.value;
  cladding[2] = calc.claddingC.value;
  cladding[3] = calc.claddingD.value;
}

template <std::size_t N>
void fillNaN(double (&values)[N]) {
  std::fill(std::begin(values), std::end(values), std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

void CStressValues::initTaskList() {
  report.init();
  appendStressCalculators(nodeCalcs1, nodeCalcs2, pipeCalcs);
  setRetention(retention);
}

void CStressValues::setRetention(PointRetention newRetention) {
  retention = newRetention;
  forEachCalculator(*this, [newRetention](CCalcStress& calc) { calc.setRetention(newRetention); });
}

void CStressValues::fillStressValues(const CTirelInput& input) {
  takeSampleInputs(nodeCalcs1, nodeCalcs2, pipeCalcs, input);
}

void CStressValues::computeStress(CReportManager& clock, CStressData& data) {
  const int second = clock.getSecondFromStartDay();
  clock.getTime4Report(timeText);
  const long fullTime = static_cast<long>(clock.getFullTime());
  // The report selection wants no sample time (CStressReport::isNeedTime
  // answers no for every time), so no calculator is asked for a point and
  // none is added to the selection: there is nothing to ask it per sample.
  computeSampleStresses(nodeCalcs1, nodeCalcs2, pipeCalcs, second, fullTime, timeText, false, data);
  computed = true;
}

void CStressValues::fillOutputData(CTirelOutput* output) const {
  if (output == nullptr) return;
  CTirelOutput& out = *output;
  fillNaN(out.sigmaB1);
  fillNaN(out.sigmaR1);
  fillNaN(out.sigmaB2);
  fillNaN(out.sigmaR2);
  fillNaN(out.sigmaBPipe);
  fillNaN(out.sigmaRPipe);
  fillNaN(out.sigmaSurf1);
  fillNaN(out.sigmaSurf2);
  fillNaN(out.sigmaSurfPipe);
  std::fill(std::begin(out.exceeded1), std::end(out.exceeded1), 0);
  std::fill(std::begin(out.exceeded2), std::end(out.exceeded2), 0);
  std::fill(std::begin(out.exceededPipe), std::end(out.exceededPipe), 0);

  const SlotFamily family1 = slots(out.sigmaB1, out.sigmaR1, out.exceeded1, out.sigmaSurf1);
  const SlotFamily family2 = slots(out.sigmaB2, out.sigmaR2, out.exceeded2, out.sigmaSurf2);
  const SlotFamily familyPipe =
      slots(out.sigmaBPipe, out.sigmaRPipe, out.exceededPipe, out.sigmaSurfPipe);
  for (const CCalcStress& calc : nodeCalcs1) {
    if (calc.variant == 0)
      copyToSlot(calc, kNodesType1 * calc.loop + calc.get_NodeNo() - 1, family1);
  }
  for (const CCalcStress& calc : nodeCalcs2) {
    if (calc.variant == 0)
      copyToSlot(calc, kNodesType2 * calc.loop + calc.get_NodeNo() - 1, family2);
  }
  for (const CCalcStressPipe& calc : pipeCalcs) {
    if (calc.variant == 0) copyToSlot(calc, calc.get_NodeNo() - 1, familyPipe);
  }
}

void CStressValues::clearValues() {
  forEachCalculator(*this, [](CCalcStress& calc) { calc.clearData(); });
  computed = false;
}

void CStressValues::clearCurrentValues() {
  forEachCalculator(*this, [](CCalcStress& calc) { calc.clearValues(); });
}
