/*
 * Runs the per-sample stress calculation of one pipeline node, from stored sensor inputs to report
 * points. init fixes input slots, series names and coefficients once; each sample then goes
 * through input taking, the moment sums, the stress update and the point decision in computeNode.
 * The single-calculator calls and the list loops end in the same helpers, so both give equal
 * results. The newest entry of dayPoints is the state that links one sample to the next: it
 * decides whether the next sample becomes a point.
 */
#include "service/calc/CalcStress.h"

#include <cmath>
#include <cstdio>

#include "service/calc/CalcStressInputs.h"
#include "service/calc/material_tables.h"

using namespace calc_stress;

namespace {

// Node geometry: outer radius, wall thickness, cladding thickness.
constexpr double kNodeRadius = 0.495;
constexpr double kNodeThickness = 0.07;
constexpr double kNodeCladding = 0.0;

// The table rows fill these members by position, so a member inserted or moved here shifts every
// number after it. In each Row, index 0 feeds momentX, 1 momentY and 2 momentZ.
struct NodeCoefficients {
  CalcStressType type;
  int node;
  CCalcStress::Row constant, longitudinal, transverse, angle, temperature, temperatureLinear,
      thermalMoment;
  double sigmaMOffset;
};

// One node per two rows, kept by hand.
// clang-format off
constexpr NodeCoefficients kNodeTables[] = {
    {CalcStressNodeType1, 1,
     {0, 0, 0}, {0, 0.34, 0}, {-0.204, 0, -0.016}, {-0.38, 0, 0.08},
     {0, -2.24, 0}, {0, 0, 0}, {0, 7.56, 0}, 0.0},
    {CalcStressNodeType1, 2,
     {0, 0, 0}, {0, -1.48, 0}, {0.0428, 0, -0.128}, {0.12, 0, -0.78},
     {0, 0.94, 0}, {0, 0, 0}, {0, 1.48, 0}, 1.0},
    {CalcStressNodeType2, 1,
     {0, -0.5, 0}, {0, -0.054, 0}, {-0.074, 0, 0}, {0, 0, 0},
     {0, -1.36, 0}, {0, 0, 0}, {0, 6.22, 0}, 0.0},
    {CalcStressNodeType2, 2,
     {0, 0.5, 0}, {0.018, 0.047, 0.051}, {-0.018, 0, -0.043}, {0, 0.15, 0},
     {0, 1.23, 0.52}, {0, 0, 0}, {0, 5.01, 2.29}, 0.0},
    {CalcStressNodeType2, 3,
     {0, 0, 0}, {-0.0002, -0.159, -0.064}, {0.043, 0, 0}, {0, -0.03, -0.025},
     {0, 0, 0}, {0.046, 1.78, 0.617}, {0, 0, 0}, 0.0},
};
// clang-format on

const NodeCoefficients* findNodeTable(CalcStressType type, int node) {
  for (const NodeCoefficients& table : kNodeTables) {
    if (table.type == type && table.node == node) return &table;
  }
  return nullptr;
}

// The pattern must consume exactly three ints. "10JEC%d1SM9%d%d" with 1, 0, 2 gives
// "10JEC11SM902"; text beyond 63 characters would be cut off.
std::string formatName(const char* pattern, int a, int b, int c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
  return buffer;
}

}  // namespace

bool CSigmaStress::set_Value(const double& v, long t, const std::string& text) {
  value = v;
  // Written as a negated comparison because NaN compares false both ways: v <= maxValue would let
  // a NaN through to become the maximum. An equal value keeps the earlier time.
  if (!(v > maxValue)) return false;
  maxValue = v;
  maxTime = t;
  maxTimeText = text;
  return true;
}

void CSigmaStress::clearData() {
  value = kNoStressValue;
  // Starting from the lowest double rather than zero lets a negative first stress count as a
  // maximum.
  maxValue = std::numeric_limits<double>::lowest();
  maxTimeText = kNoMaximumTimeText;
  maxTime = -1;
}

CCalcStress::CCalcStress() { section.set_Data(kNodeRadius, kNodeThickness, kNodeCladding); }

void CCalcStress::setSeriesNames(const char* sigmaMPattern, const char* sigmaBPattern,
                                 const char* sigmaRangePattern, int seriesNumber) {
  sigmaMName = formatName(sigmaMPattern, seriesNumber, variant, nodeNo);
  sigmaBName = formatName(sigmaBPattern, seriesNumber, variant, nodeNo);
  sigmaRangeName = formatName(sigmaRangePattern, seriesNumber, variant, nodeNo);

  char base[64];
  // Loop 0, leg 1, variant 0, node 2 gives the base "YA11SV02", to which each series adds its
  // letter.
  std::snprintf(base, sizeof base, "YA%d%dSV%d%d", loop + 1, static_cast<int>(leg), variant,
                nodeNo);
  claddingA.set_Name(std::string(base) + "A");
  claddingB.set_Name(std::string(base) + "B");
  claddingC.set_Name(std::string(base) + "C");
  claddingD.set_Name(std::string(base) + "D");
}

void CCalcStress::takeSectionConstants() {
  section.calc();
  sectionModulus = section.sectionModulus;
  pressureFactor = section.pressureFactor;
}

void CCalcStress::init(CalcStressType type, int loopIndex, TypeThreadPipeline pipelineLeg,
                       int measurementVariant, int node) {
  // The guard tests initialized, which is set only at the end. A type 1 node without a table
  // therefore leaves its identity and names behind, yet a later call can still run in full.
  if (initialized || type == CalcStressNone) return;
  calcType = type;
  loop = loopIndex;
  leg = pipelineLeg;
  variant = measurementVariant;
  nodeNo = node;
  // Needs type, loop, leg and variant already stored, since the slots are derived from these
  // members and not from the arguments.
  locateInputs();

  if (leg == ThreadPipeline1) {
    setSeriesNames("10JEC%d1SM9%d%d", "10JEC%d1SB9%d%d", "10JEC%d1SR9%d%d", loop + 1);
  } else {
    setSeriesNames("10JEC%d2SM9%d%d", "10JEC%d2SB9%d%d", "10JEC%d2SR9%d%d", loop + 1);
  }
  takeSectionConstants();

  if (const NodeCoefficients* table = findNodeTable(type, node)) {
    coefConst = table->constant;
    coefLongitudinal = table->longitudinal;
    coefTransverse = table->transverse;
    coefAngle = table->angle;
    coefTemperature = table->temperature;
    coefTemperatureLinear = table->temperatureLinear;
    coefThermalMoment = table->thermalMoment;
    sigmaMOffset = table->sigmaMOffset;
    initialized = true;
  } else if (type == CalcStressNodeType2) {
    // A type 2 node without a table is computed, with NaN coefficients.
    initialized = true;
  }
}

bool CCalcStress::isValid() const { return inputsValid(); }

void CCalcStress::takeTimeText(const std::string& timeText, std::string& timeOfMaximum) {
  // The clock's texts all have one length, so the text is copied over the
  // old one in place rather than through a general assignment.
  if (timeOfMaximum.size() == timeText.size()) {
    std::char_traits<char>::copy(timeOfMaximum.data(), timeText.data(), timeText.size());
  } else {
    timeOfMaximum = timeText;
  }
}

void CCalcStress::locateInputs() {
  // An identity outside four loops and two variants would address slots of
  // other sensors, or none at all: such a calculator reads nothing.
  slots_ = InputSlots{};
  if (!addressesSlots(loop, variant)) return;
  // Both variants of a loop lie side by side within a sensor family: with two variants, loop 2 and
  // variant 1 give k = 5. Leg temperatures and thermal moments exist once per loop, so they are
  // offset by loop alone.
  const int k = kVariantCount * loop + variant;
  if (calcType == CalcStressNodeType2) {
    slots_.transverse = kType2TransverseSlot + k;
    slots_.longitudinal = kType2LongitudinalSlot + k;
  } else {  // type 1 and the pipe
    slots_.transverse = kType1TransverseSlot + k;
    slots_.longitudinal = kType1LongitudinalSlot + k;
  }
  slots_.rotation = kRotationSlot + k;
  const bool leg1 = leg == ThreadPipeline1;
  slots_.legTemperature = (leg1 ? kLeg1TemperatureSlot : kLeg2TemperatureSlot) + loop;
  slots_.legThermalMoment = (leg1 ? kLeg1ThermalMomentSlot : kLeg2ThermalMomentSlot) + loop;
  slots_.addressed = true;
}

bool CCalcStress::setData(const CTirelInput& input) { return takeNodeInputs(input); }

void CCalcStress::clearValues() {
  clearSampleResults();
  clearInputs();
}

inline double CCalcStress::moment(int i, double divisor) const {
  // For type 1 node 1, component 0, a deflection of 10 and an angle of 0.01 give -2.04 - 3.8 =
  // -5.84. A zero coefficient does not mask a missing input, because 0 times NaN is NaN; one NaN
  // displacement thus spoils all three components.
  return coefConst[i] + coefTransverse[i] * transverseDeflection +
         coefLongitudinal[i] * longitudinalShift + (coefAngle[i] * rotationAngle) * 1000 +
         (coefTemperature[i] * legTemperature) / divisor +
         (coefThermalMoment[i] * legThermalMoment) * 0.01 +
         (legTemperature * coefTemperatureLinear[i]) * 0.01;
}

inline bool CCalcStress::computeNode(bool valid, int second, long time, const std::string& timeText,
                                     bool wantPoint, CStressData& point) {
  // Refused before anything is computed, so the stresses, maxima and `point` keep what they held.
  if (!valid) {
    dayData.result->set_TypeTaskCalc(TypeTaskCalcNotDone);
    return false;
  }
  const double divisor = leg == ThreadPipeline2 ? kLeg2TemperatureDivisor : kLeg1TemperatureDivisor;
  // Spelled out per component: three independent sums that the processor
  // can overlap.
  momentX = moment(0, divisor);
  momentY = moment(1, divisor);
  momentZ = moment(2, divisor);
  const SStresses stresses = updateStresses(second, timeText);

  // A point is skipped only for a sample inside the day, close in time and
  // value to the newest point, that nobody asked for.
  bool pointMade = true;
  // The first computed sample after a day change finds the list empty and becomes a point, as do
  // the first and last second of the day.
  if (!dayPoints.empty() && second != 0 && second != 86399 && !wantPoint) {
    const CStressData& newest = dayPoints.back();
    const bool moved =
        newest.isNeed2Add(stresses.sigmaB, stresses.sigmaM, deltaSigmaB, deltaSigmaM);
    // Half an hour without a point forces one even when the stresses stand still: after a point at
    // second 3600 the next is due from 5400.
    const bool stale = second - newest.second >= 1800;
    pointMade = moved || stale;
  }
  if (pointMade) makePoint(second, time, 0.0, 0.0, point);
  // Offered whether or not a point was made; a point bypasses the dead band there, so the chart
  // also holds every report point.
  offerToDayStore(second, pointMade, stresses);
  return true;
}

bool CCalcStress::calcStress(int second, long time, const std::string& timeText, bool wantPoint,
                             CStressData& point) {
  // isValid is called virtually here, so an override in a derived class decides; the list loop
  // names the base version to avoid that dispatch.
  return computeNode(isValid(), second, time, timeText, wantPoint, point);
}

void CCalcStress::takeInputsOfAll(std::span<CCalcStress> calcs, const CTirelInput& input) {
  for (CCalcStress& calc : calcs) {
    // clearValues() then setData(), without the stores of NaN that the
    // inputs overwrite at once.
    const bool taken = calc.takeNodeInputs(input);
    calc.clearSampleResults();
    // Without this a calculator that read nothing would keep old inputs; as NaN they make isValid
    // refuse the sample.
    if (!taken) calc.clearInputs();
  }
}

void CCalcStress::calcStressOfAll(std::span<CCalcStress> calcs, int second, long time,
                                  const std::string& timeText, bool wantPoint, CStressData& point) {
  for (CCalcStress& calc : calcs) {
    // All calculators write to the same `point`, so after the loop it holds the point of the last
    // one that made any. The others are found in their own dayPoints.
    calc.computeNode(calc.CCalcStress::isValid(), second, time, timeText, wantPoint, point);
  }
}

void CCalcStress::makePoint(int second, long time, double pipeTemp, double pipeMoment,
                            CStressData& point) {
  CStressData made;
  made.time = time;
  made.second = second;
  made.sigmaB = sigmaB;
  made.sigmaM = sigmaM;
  made.momentX = momentX;
  made.momentY = momentY;
  made.momentZ = momentZ;
  made.pressure = pressure;
  made.transverseDeflection = transverseDeflection;
  made.longitudinalShift = longitudinalShift;
  made.rotationAngle = rotationAngle;
  made.legTemperature = legTemperature;
  made.legThermalMoment = legThermalMoment;
  made.pipeTemperature = pipeTemp;
  made.pipeThermalMoment = pipeMoment;
  // Overwriting keeps the list at one entry, while the first point of a day still has to be
  // appended.
  if (retention == PointRetention::Lean && !dayPoints.empty()) {
    // The point rule compares with the newest point only.
    dayPoints.back() = made;
  } else {
    dayPoints.push_back(made);
  }
  if (retention == PointRetention::Full) runPoints.push_back(made);
  point = made;
}

void CCalcStress::setRetention(PointRetention newRetention) {
  retention = newRetention;
  dayData.setRetention(newRetention);
  if (retention == PointRetention::Lean) {
    // The size test also protects the empty list, where end() - 1 would be invalid. The newest
    // point must survive, or the next sample would become a point it would not have been under
    // full retention.
    if (dayPoints.size() > 1) dayPoints.erase(dayPoints.begin(), dayPoints.end() - 1);
    runPoints.clear();
    runPoints.shrink_to_fit();
  }
}

// The range series keeps its name. Call this after init, which would overwrite both names.
void CCalcStress::setParamName(const std::string& m, const std::string& b) {
  sigmaMName = m;
  sigmaBName = b;
}

void CCalcStress::clearData() {
  pressure = transverseDeflection = longitudinalShift = kNoStressValue;
  rotationAngle = legTemperature = legThermalMoment = kNoStressValue;
  sigmaM = sigmaB = sigmaRange = kNoStressValue;
  momentX = momentY = momentZ = kNoStressValue;
  // These maxima restart at zero, unlike those of the cladding series: a day whose stresses never
  // rise above zero keeps second -1 and the no-data text.
  maxSigmaM = maxSigmaB = maxSigmaRange = 0.0;
  exceeded = false;
  secMaxSigmaM = secMaxSigmaB = secMaxSigmaRange = -1;
  claddingA.clearData();
  claddingB.clearData();
  claddingC.clearData();
  claddingD.clearData();
  timeMaxSigmaM = timeMaxSigmaB = timeMaxSigmaRange = kNoMaximumTimeText;
  // Emptying the list makes the next computed sample a point. runPoints is left alone and goes on
  // across days.
  dayPoints.clear();
  dayData.clearData();
}

bool CCalcStress::calcSigmaSectionSurfacing(long time, const std::string& timeText) {
  const double t = legTemperature;
  const double alphaDifference = interpolateAlpha(t) - interpolateAlphaSurface(t);
  // Stress from the different expansion of base metal and cladding at the current leg temperature;
  // it is subtracted equally from all four series.
  const double thermal = alphaDifference * section.thermalFactor;
  const double factor = section.bendingFactor;
  // A and B are opposite sides of one bending plane, C and D of the other. With a bending part of
  // 30, sigmaM 100 and thermal 20, A is 110 and B is 50.
  bool newMaximum = claddingA.set_Value(momentX * factor + sigmaM - thermal, time, timeText);
  // The non-short-circuit |= makes every series take its value even when an earlier one has
  // already reported a new maximum.
  newMaximum |= claddingB.set_Value(sigmaM - momentX * factor - thermal, time, timeText);
  newMaximum |= claddingC.set_Value(momentY * factor + sigmaM - thermal, time, timeText);
  newMaximum |= claddingD.set_Value(sigmaM - momentY * factor - thermal, time, timeText);
  return newMaximum;
}
