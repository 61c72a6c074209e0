// Shared set-up of the calculator tests: calculators prepared the way the
// stress module prepares them, and input records with chosen values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/queue_records.h"
#include "service/calc/CalcStress.h"
#include "service/calc/CalcStressPipe.h"

namespace calctest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A day store ready for samples: two values per sample, set-points of 1.0.
template <typename Calculator>
void prepareDayStore(Calculator& calc, int taskNo) {
  calc.dayData.taskNo = taskNo;
  calc.dayData.paramCount = 2;
  calc.dayData.set_Ustav();
}

inline CCalcStress makeNode(int type, int loop, int leg, int variant, int node) {
  CCalcStress calc;
  calc.init(static_cast<CalcStressType>(type), loop, static_cast<TypeThreadPipeline>(leg), variant,
            node);
  prepareDayStore(calc, 1);
  return calc;
}

inline CCalcStressPipe makePipe(int variant, int node) {
  CCalcStressPipe calc;
  calc.init(variant, node);
  prepareDayStore(calc, 21);
  return calc;
}

// Every input of every calculator zero: displacements, angles, moments and
// pressure 0, every temperature slot at 20 degrees (taken over as 0).
inline CTirelInput zeroInput() {
  CTirelInput input{};
  for (int slot = 40; slot < 48; ++slot) input.valuesM[slot] = 20.0;
  input.valuesT[8] = 20.0;  // connecting pipe, mean temperature sensors
  input.valuesT[9] = 20.0;
  input.valuesT[11] = 20.0;  // cladding temperatures
  input.valuesT[12] = 20.0;
  return input;
}

// Every slot holds its own number plus an offset, so a value tells where it
// was read: valuesM[i] = 1000 + i, valuesT[i] = 2000 + i.
inline CTirelInput numberedInput() {
  CTirelInput input{};
  for (int i = 0; i < kValuesMCount; ++i) input.valuesM[i] = 1000 + i;
  for (int i = 0; i < kValuesTCount; ++i) input.valuesT[i] = 2000 + i;
  return input;
}

// Full time of a second of 7 March 2024 (UTC), and its report time text.
inline long fullTime(int second) { return 1709769600L + second; }
inline std::string timeText(int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2024.03.07_%02d:%02d:%02d", second / 3600, second / 60 % 60,
                second % 60);
  return text;
}

// One sample through the per-record cycle of the stress module.
template <typename Calculator>
bool runSample(Calculator& calc, const CTirelInput& input, int second, bool wantPoint,
               CStressData& point) {
  calc.clearValues();
  calc.setData(input);
  return calc.calcStress(second, fullTime(second), timeText(second), wantPoint, point);
}

template <typename Calculator>
bool runSample(Calculator& calc, const CTirelInput& input, int second) {
  CStressData point;
  return runSample(calc, input, second, false, point);
}

// A calculator's moments and stresses after a sample, bit for bit.
struct Results {
  double imx, imy, imz, sigmaB, sigmaM, sigmaR;
};

inline void expectResults(const CCalcStress& calc, const Results& expected) {
  EXPECT_EQ(calc.momentX, expected.imx);
  EXPECT_EQ(calc.momentY, expected.imy);
  EXPECT_EQ(calc.momentZ, expected.imz);
  EXPECT_EQ(calc.sigmaB, expected.sigmaB);
  EXPECT_EQ(calc.sigmaM, expected.sigmaM);
  EXPECT_EQ(calc.sigmaRange, expected.sigmaR);
  EXPECT_EQ(calc.exceeded, expected.sigmaR > 558.0);
}

}  // namespace calctest
