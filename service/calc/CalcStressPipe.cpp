/*
 * Computes the three moments of a connecting pipe node from one sample and passes the resulting
 * stresses to the day store and, on request, to a report point. The constructor fixes geometry and
 * sensor leg, init selects the coefficient rows of one node, setData takes in a sample, and
 * calcStress works from the members setData left behind. NaN in a moment input stands for a
 * missing value, which isValid turns into a refusal. The two list functions run the sample steps
 * over many calculators.
 */
#include "service/calc/CalcStressPipe.h"

#include <cmath>

#include "service/calc/CalcStressInputs.h"
#include "service/calc/material_tables.h"

using namespace calc_stress;

namespace {

// The connecting pipe is fed by the sensors of loop 4, leg 1.
constexpr int kPipeLoop = 3;

// Pipe geometry: outer radius, wall thickness, cladding thickness.
constexpr double kPipeRadius = 0.213;
constexpr double kPipeThickness = 0.04;
// Zero cladding makes the inner radius of the base metal equal to the bore radius: 0.213 - 0.04 =
// 0.173.
constexpr double kPipeCladding = 0.0;

// Each row holds the factors for the X, Y and Z moments in that order, matching index i in
// computePipe.
struct PipeCoefficients {
  CCalcStress::Row constant, longitudinal, transverse, angle, temperature, thermalMoment,
      legTemperature, pipeTemperature, pipeThermalMoment;
};

// Indexed by node number - 1.
constexpr PipeCoefficients kPipeTables[] = {
    {{-62.0, 0, 0},
     {-1.28, 0, 0},
     {-1.47, 0.38, 0.51},
     {-1.8, 0, 0},
     {0, 7.9, 0},
     {0, 0, 0},
     {-33.9, 0, 24.9},
     {26.4, 7.2, 18.2},
     {-291.2, -153.94, -11.1}},
    {{0, 0, 0},
     {0, 0, 0},
     {-2.0, 13.68, -0.46},
     {-2.0, 5.2, 0},
     {0, 0, 10.19},
     {0, 0, 0},
     {-37.22, 23.47, 0},
     {-21.33, 161.77, -9.3},
     {-148.8, -24.2, 58.48}},
    {{0, 0, 0.1},
     {0, 0, 0},
     {-0.016, 0, 0},
     {0.08, 0, 0},
     {0, 13.37, 0},
     {0, 0, 0},
     {0, 0, 0},
     {0, 27.54, 81.53},
     {183.76, -21.09, -169.76}},
};
constexpr int kPipeNodeCount = sizeof kPipeTables / sizeof kPipeTables[0];

// Thermal stress of the cladding at temperature t: its modulus times the
// difference of the expansion coefficients, over (1 - poisson).
double claddingThermalStress(double t, double poisson) {
  // At t = 200 and poisson 0.3 the lookups give 1.16e-5, 1.64e-5 and 133000, so the result is
  // about -0.912. Outside 0 to 400 all three lookups return -1.0, the two coefficients cancel and
  // the result is zero.
  const double alpha = interpolateAlpha(t);
  const double alphaSurface = interpolateAlphaSurface(t);
  const double modulusSurface = interpolateESurface(t);
  return (modulusSurface * (alpha - alphaSurface)) / (1 - poisson);
}

}  // namespace

CCalcStressPipe::CCalcStressPipe() {
  calcType = CalcStressPipe;
  loop = kPipeLoop;
  leg = ThreadPipeline1;
  variant = -1;
  nodeNo = -1;
  initialized = false;
  section.set_Data(kPipeRadius, kPipeThickness, kPipeCladding);
}

void CCalcStressPipe::init(int measurementVariant, int node) {
  if (initialized) return;
  variant = measurementVariant;
  nodeNo = node;
  locateInputs();
  setSeriesNames("%d0JEF10SM9%d%d", "%d0JEF10SB9%d%d", "%d0JEF10SR9%d%d", 1);
  takeSectionConstants();
  // An unknown node returns before initialized is set, so the early exit at the top does not block
  // a later call with a node from 1 to 3.
  if (node < 1 || node > kPipeNodeCount) return;

  const PipeCoefficients& table = kPipeTables[node - 1];
  coefConst = table.constant;
  coefLongitudinal = table.longitudinal;
  coefTransverse = table.transverse;
  coefAngle = table.angle;
  coefTemperature = table.temperature;
  coefThermalMoment = table.thermalMoment;
  coefLegTemperature = table.legTemperature;
  coefPipeTemperature = table.pipeTemperature;
  coefPipeThermalMoment = table.pipeThermalMoment;
  sigmaMOffset = 0.0;
  initialized = true;
}

bool CCalcStressPipe::isValid() const {
  // The cladding temperatures are not tested because the moments do not depend on them.
  return inputsValid() && !std::isnan(pipeTemperature) && !std::isnan(pipeThermalMoment);
}

bool CCalcStressPipe::setData(const CTirelInput& input) {
  if (!takeNodeInputs(input)) return false;
  // Read before any member is written, as in takeNodeInputs.
  const double meanTemperature =
      (input.valuesT[kPipeTemperatureSlotB] + input.valuesT[kPipeTemperatureSlotA]) * 0.5 -
      kTemperatureBase;
  const double thermalMoment = input.valuesT[kPipeThermalMomentSlot];
  const double cladding1 = input.valuesT[kCladdingTemperatureSlot1];
  const double cladding2 = input.valuesT[kCladdingTemperatureSlot2];
  // Sensors reading 120 and 140 give 130 - 20 = 110. NaN from either sensor carries through the
  // mean, so isValid then refuses the sample.
  pipeTemperature = meanTemperature;
  pipeThermalMoment = thermalMoment;
  claddingTemperature1 = cladding1;
  claddingTemperature2 = cladding2;
  return true;
}

inline bool CCalcStressPipe::computePipe(bool valid, int second, long time,
                                         const std::string& timeText, bool wantPoint,
                                         CStressData& point) {
  if (!valid) {
    dayData.result->set_TypeTaskCalc(TypeTaskCalcNotDone);
    return false;
  }
  double moments[3];
  for (int i = 0; i < 3; ++i) {
    double a = coefTransverse[i] * transverseDeflection + coefLongitudinal[i] * longitudinalShift;
    a = a + (coefAngle[i] * rotationAngle) * 1000;
    a = a + (coefTemperature[i] * legTemperature) / kLeg1TemperatureDivisor;
    a = a + (coefThermalMoment[i] * legThermalMoment) * 0.01;
    double b = (coefPipeTemperature[i] * pipeTemperature) * 0.01 +
               (coefPipeThermalMoment[i] * pipeThermalMoment) * 0.01;
    b = b + (coefLegTemperature[i] * legTemperature) * 0.01;
    // For node 1 with a pipe temperature of 100 and the other inputs zero, the X moment is (26.4 -
    // 62.0) * 0.001 = -0.0356.
    moments[i] = ((b + a) + coefConst[i]) * 0.001;
  }
  // updateStresses is given no moments as arguments, so the members must hold the new ones before
  // it is called.
  momentX = moments[0];
  momentY = moments[1];
  momentZ = moments[2];
  const SStresses stresses = updateStresses(second, timeText);

  if (wantPoint) makePoint(second, time, pipeTemperature, pipeThermalMoment, point);
  offerToDayStore(second, wantPoint, stresses);
  return true;
}

bool CCalcStressPipe::calcStress(int second, long time, const std::string& timeText, bool wantPoint,
                                 CStressData& point) {
  return computePipe(isValid(), second, time, timeText, wantPoint, point);
}

void CCalcStressPipe::takeInputsOfAll(std::span<CCalcStressPipe> calcs, const CTirelInput& input) {
  for (CCalcStressPipe& calc : calcs) {
    // clearValues() then setData(), without the stores of NaN that the
    // inputs overwrite at once.
    const bool taken = calc.CCalcStressPipe::setData(input);
    calc.clearSampleResults();
    // A refused sample leaves the pipe inputs of the previous one in place; setting them to NaN
    // keeps calcStressOfAll from computing with them again.
    if (!taken) calc.CCalcStressPipe::clearValues();
  }
}

void CCalcStressPipe::calcStressOfAll(std::span<CCalcStressPipe> calcs, int second, long time,
                                      const std::string& timeText, bool wantPoint,
                                      CStressData& point) {
  for (CCalcStressPipe& calc : calcs) {
    // Validity is decided per calculator, so one that refuses its sample does not stop the rest.
    // The qualified call bypasses virtual dispatch, which is why the list must hold exactly this
    // class.
    calc.computePipe(calc.CCalcStressPipe::isValid(), second, time, timeText, wantPoint, point);
  }
}

void CCalcStressPipe::clearValues() {
  CCalcStress::clearValues();
  pipeTemperature = pipeThermalMoment = kNoStressValue;
}

void CCalcStressPipe::clearData() {
  CCalcStress::clearData();
  pipeTemperature = pipeThermalMoment = kNoStressValue;
}

bool CCalcStressPipe::calcSigmaSectionSurfacing(long time, const std::string& timeText) {
  const double factor = section.bendingFactor;
  const double thermal1 = claddingThermalStress(claddingTemperature1, section.poisson);
  // A and B take the X moment with opposite signs, C and D the Y moment. Using |= instead of ||
  // makes all four set_Value calls run even after one has reported a new maximum.
  bool newMaximum = claddingA.set_Value((momentX * factor + sigmaM) - thermal1, time, timeText);
  newMaximum |= claddingB.set_Value((sigmaM - momentX * factor) - thermal1, time, timeText);
  const double thermal2 = claddingThermalStress(claddingTemperature2, section.poisson);
  newMaximum |= claddingC.set_Value((momentY * factor + sigmaM) - thermal2, time, timeText);
  newMaximum |= claddingD.set_Value((sigmaM - momentY * factor) - thermal2, time, timeText);
  return newMaximum;
}
