// The floor of the 44 stress calculators: the same formulas over the same
// samples in a plain loop over flat arrays, with only the state the outputs
// need (the newest stresses, the maxima with their seconds, the newest report
// point and chart record that the thinning rules compare with). No objects
// with virtual calls, no strings, no lists.
//
// The coefficients are taken from a built calculator list, so the floor
// always computes what the calculators compute; sameResults() proves it bit
// for bit after a day.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/queue_records.h"
#include "service/calc/CalcStress.h"
#include "service/calc/CalcStressInputs.h"
#include "service/calc/CalcStressPipe.h"

namespace calc_floor {

inline constexpr int kMaxCalcs = 64;

struct Floor {
  int count = 0;
  // Parameters, one entry per calculator in calculator order.
  bool pipe[kMaxCalcs];
  bool active[kMaxCalcs];  // initialised and addressing its slots
  int slotTransverse[kMaxCalcs], slotLongitudinal[kMaxCalcs], slotRotation[kMaxCalcs];
  int slotLegTemperature[kMaxCalcs], slotLegThermalMoment[kMaxCalcs];
  // Rows: const, transverse, longitudinal, angle, temperature, thermal moment,
  // temperature linear (nodes) or leg temperature (pipes), pipe temperature,
  // pipe thermal moment.
  double coef[kMaxCalcs][9][3];
  double divisor[kMaxCalcs], modulus[kMaxCalcs], pressureFactor[kMaxCalcs], offset[kMaxCalcs];
  // State.
  double sigmaB[kMaxCalcs], sigmaM[kMaxCalcs], sigmaR[kMaxCalcs];
  bool exceeded[kMaxCalcs];
  double maxB[kMaxCalcs], maxM[kMaxCalcs], maxR[kMaxCalcs];
  int secMaxB[kMaxCalcs], secMaxM[kMaxCalcs], secMaxR[kMaxCalcs];
  bool hasPoint[kMaxCalcs];
  int pointSecond[kMaxCalcs];
  double pointB[kMaxCalcs], pointM[kMaxCalcs];
  bool hasRecord[kMaxCalcs], lastForced[kMaxCalcs];
  int recordTime[kMaxCalcs], latestTime[kMaxCalcs];
  double recordB[kMaxCalcs], recordM[kMaxCalcs], latestB[kMaxCalcs], latestM[kMaxCalcs];
  long points = 0, records = 0;  // made over the day, all calculators
  // Where a primary calculator's results go in the result record: family
  // 0 (type-1 nodes), 1 (type-2 nodes) or 2 (pipe nodes) and the slot in
  // it; -1 for the secondary calculators.
  int family[kMaxCalcs], slot[kMaxCalcs];
};

inline void addCalculator(Floor& floor, const CCalcStress& calc, bool isPipe,
                          const CCalcStressPipe* asPipe) {
  using namespace calc_stress;
  const int i = floor.count++;
  floor.pipe[i] = isPipe;
  floor.active[i] = calc.initialized && addressesSlots(calc.loop, calc.variant);
  const int k = kVariantCount * calc.loop + calc.variant;
  const bool type2 = calc.calcType == CalcStressNodeType2;
  floor.slotTransverse[i] = (type2 ? kType2TransverseSlot : kType1TransverseSlot) + k;
  floor.slotLongitudinal[i] = (type2 ? kType2LongitudinalSlot : kType1LongitudinalSlot) + k;
  floor.slotRotation[i] = kRotationSlot + k;
  const bool leg1 = calc.leg == ThreadPipeline1;
  floor.slotLegTemperature[i] = (leg1 ? kLeg1TemperatureSlot : kLeg2TemperatureSlot) + calc.loop;
  floor.slotLegThermalMoment[i] =
      (leg1 ? kLeg1ThermalMomentSlot : kLeg2ThermalMomentSlot) + calc.loop;
  const CCalcStress::Row* rows[9] = {
      &calc.coefConst,       &calc.coefTransverse,    &calc.coefLongitudinal,     &calc.coefAngle,
      &calc.coefTemperature, &calc.coefThermalMoment, &calc.coefTemperatureLinear};
  if (asPipe != nullptr) {
    rows[6] = &asPipe->coefLegTemperature;
    rows[7] = &asPipe->coefPipeTemperature;
    rows[8] = &asPipe->coefPipeThermalMoment;
  }
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 3; ++c) floor.coef[i][r][c] = rows[r] ? (*rows[r])[c] : 0.0;
  }
  floor.divisor[i] =
      calc.leg == ThreadPipeline2 && !isPipe ? kLeg2TemperatureDivisor : kLeg1TemperatureDivisor;
  floor.family[i] = floor.slot[i] = -1;
  if (calc.variant == 0) {
    floor.family[i] = isPipe ? 2 : calc.calcType == CalcStressNodeType2 ? 1 : 0;
    const int perLoop = floor.family[i] == 0 ? 2 : 3;
    floor.slot[i] = isPipe ? calc.nodeNo - 1 : perLoop * calc.loop + calc.nodeNo - 1;
  }
  floor.modulus[i] = calc.sectionModulus;
  floor.pressureFactor[i] = calc.pressureFactor;
  floor.offset[i] = calc.sigmaMOffset;
}

template <typename List>
Floor makeFloor(const List& nodeCalcs1, const List& nodeCalcs2,
                const std::vector<CCalcStressPipe>& pipeCalcs) {
  Floor floor;
  for (const CCalcStress& calc : nodeCalcs1) addCalculator(floor, calc, false, nullptr);
  for (const CCalcStress& calc : nodeCalcs2) addCalculator(floor, calc, false, nullptr);
  for (const CCalcStressPipe& calc : pipeCalcs) addCalculator(floor, calc, true, &calc);
  return floor;
}

// Day start: what clearData of a calculator resets.
inline void clearDay(Floor& f) {
  for (int i = 0; i < f.count; ++i) {
    f.sigmaB[i] = f.sigmaM[i] = f.sigmaR[i] = kNoStressValue;
    f.maxB[i] = f.maxM[i] = f.maxR[i] = 0.0;
    f.secMaxB[i] = f.secMaxM[i] = f.secMaxR[i] = -1;
    f.exceeded[i] = false;
    f.hasPoint[i] = false;
    f.hasRecord[i] = false;
  }
  f.points = f.records = 0;
}

// Makes the floor a fresh list: no record yet, and the first offer forced.
inline void clearAll(Floor& f) {
  clearDay(f);
  for (int i = 0; i < f.count; ++i) {
    f.lastForced[i] = true;
    f.latestTime[i] = 0;
  }
}

inline void raise(double value, int second, double& maximum, int& secondOfMaximum) {
  if (value > maximum) {
    maximum = value;
    secondOfMaximum = second;
  }
}

// One sample through every calculator of the floor.
inline void sample(Floor& f, const CTirelInput& in, int second) {
  using namespace calc_stress;
  const double* m = in.valuesM;
  const double* t = in.valuesT;
  const double pressure = m[kPressureSlot];
  for (int i = 0; i < f.count; ++i) {
    f.exceeded[i] = false;
    if (!f.active[i]) continue;
    const double td = m[f.slotTransverse[i]];
    const double ls = m[f.slotLongitudinal[i]];
    const double angle = m[f.slotRotation[i]];
    const double legT = m[f.slotLegTemperature[i]] - kTemperatureBase;
    const double legM = t[f.slotLegThermalMoment[i]];
    if (std::isnan(pressure) || std::isnan(td) || std::isnan(angle) || std::isnan(legT) ||
        std::isnan(legM)) {
      continue;
    }
    const double(&c)[9][3] = f.coef[i];
    double moments[3];
    if (!f.pipe[i]) {
      const double divisor = f.divisor[i];
      for (int j = 0; j < 3; ++j) {
        moments[j] = c[0][j] + c[1][j] * td + c[2][j] * ls + (c[3][j] * angle) * 1000 +
                     (c[4][j] * legT) / divisor + (c[5][j] * legM) * 0.01 + (legT * c[6][j]) * 0.01;
      }
    } else {
      const double pipeT =
          (t[kPipeTemperatureSlotB] + t[kPipeTemperatureSlotA]) * 0.5 - kTemperatureBase;
      const double pipeM = t[kPipeThermalMomentSlot];
      if (std::isnan(pipeT) || std::isnan(pipeM)) continue;
      for (int j = 0; j < 3; ++j) {
        double a = c[1][j] * td + c[2][j] * ls;
        a = a + (c[3][j] * angle) * 1000;
        a = a + (c[4][j] * legT) / kLeg1TemperatureDivisor;
        a = a + (c[5][j] * legM) * 0.01;
        double b = (c[7][j] * pipeT) * 0.01 + (c[8][j] * pipeM) * 0.01;
        b = b + (c[6][j] * legT) * 0.01;
        moments[j] = ((b + a) + c[0][j]) * 0.001;
      }
    }
    const double sigmaB =
        std::sqrt((moments[0] * moments[0] + moments[1] * moments[1]) + moments[2] * moments[2]) /
        f.modulus[i];
    const double sigmaM = f.pressureFactor[i] * pressure + f.offset[i];
    const double sigmaR = sigmaB + sigmaM;
    f.sigmaB[i] = sigmaB;
    f.sigmaM[i] = sigmaM;
    f.sigmaR[i] = sigmaR;
    raise(sigmaB, second, f.maxB[i], f.secMaxB[i]);
    raise(sigmaM, second, f.maxM[i], f.secMaxM[i]);
    raise(sigmaR, second, f.maxR[i], f.secMaxR[i]);
    f.exceeded[i] = sigmaR > 558.0;

    // The report point rule (pipes make a point only when asked: never).
    bool point = false;
    if (!f.pipe[i]) {
      point = !f.hasPoint[i] || second == 0 || second == 86399 ||
              std::fabs(f.pointB[i] - sigmaB) > 5.0 || std::fabs(f.pointM[i] - sigmaM) > 5.0 ||
              second - f.pointSecond[i] >= 1800;
      if (point) {
        f.hasPoint[i] = true;
        f.pointSecond[i] = second;
        f.pointB[i] = sigmaB;
        f.pointM[i] = sigmaM;
        ++f.points;
      }
    }
    // The chart rule with dead bands of 1.0; a point is forced in.
    const double band = 1.0 + 0.00001;
    if (!point && f.hasRecord[i] && !f.lastForced[i] && second - f.recordTime[i] < 600 &&
        !(std::fabs(f.recordB[i] - sigmaB) > band) && !(std::fabs(f.recordM[i] - sigmaM) > band)) {
      f.latestTime[i] = second;
      f.latestB[i] = sigmaB;
      f.latestM[i] = sigmaM;
      continue;
    }
    // An offer to an empty store takes the forced path as well.
    const bool forced = point || !f.hasRecord[i];
    if (forced && !f.lastForced[i] && second != 0 && second > f.latestTime[i]) {
      ++f.records;  // the sample before a forced one
    }
    f.latestTime[i] = f.recordTime[i] = second;
    f.latestB[i] = f.recordB[i] = sigmaB;
    f.latestM[i] = f.recordM[i] = sigmaM;
    f.hasRecord[i] = true;
    f.lastForced[i] = forced;
    ++f.records;
  }
}

// The result record of the newest sample, as the stress module fills it
// (no cladding stresses are computed per sample: those slots hold NaN).
inline void fillOutput(const Floor& f, CTirelOutput& out) {
  double* sigmaB[3] = {out.sigmaB1, out.sigmaB2, out.sigmaBPipe};
  double* sigmaR[3] = {out.sigmaR1, out.sigmaR2, out.sigmaRPipe};
  std::int32_t* exceeded[3] = {out.exceeded1, out.exceeded2, out.exceededPipe};
  for (double& value : out.sigmaSurf1) value = kNoStressValue;
  for (double& value : out.sigmaSurf2) value = kNoStressValue;
  for (double& value : out.sigmaSurfPipe) value = kNoStressValue;
  for (int i = 0; i < f.count; ++i) {
    if (f.family[i] < 0) continue;
    sigmaB[f.family[i]][f.slot[i]] = f.sigmaB[i];
    sigmaR[f.family[i]][f.slot[i]] = f.sigmaR[i];
    exceeded[f.family[i]][f.slot[i]] = f.exceeded[i] ? 1 : 0;
  }
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// True when the floor's newest stresses and maxima equal the calculators'
// bit for bit.
inline bool sameResults(const Floor& f, int i, const CCalcStress& calc) {
  return sameBits(f.sigmaB[i], calc.sigmaB) && sameBits(f.sigmaM[i], calc.sigmaM) &&
         sameBits(f.sigmaR[i], calc.sigmaRange) && sameBits(f.maxB[i], calc.maxSigmaB) &&
         sameBits(f.maxM[i], calc.maxSigmaM) && sameBits(f.maxR[i], calc.maxSigmaRange) &&
         f.secMaxB[i] == calc.secMaxSigmaB && f.secMaxM[i] == calc.secMaxSigmaM &&
         f.secMaxR[i] == calc.secMaxSigmaRange && f.exceeded[i] == calc.exceeded;
}

template <typename List>
bool sameResults(const Floor& f, const List& nodeCalcs1, const List& nodeCalcs2,
                 const std::vector<CCalcStressPipe>& pipeCalcs) {
  int i = 0;
  for (const CCalcStress& calc : nodeCalcs1) {
    if (!sameResults(f, i++, calc)) return false;
  }
  for (const CCalcStress& calc : nodeCalcs2) {
    if (!sameResults(f, i++, calc)) return false;
  }
  for (const CCalcStress& calc : pipeCalcs) {
    if (!sameResults(f, i++, calc)) return false;
  }
  return true;
}

}  // namespace calc_floor
