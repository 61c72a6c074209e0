#include "service/calc/CalcStress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "service/calc/tests/calc_stress_test_support.h"
#include "service/calc/material_tables.h"
#include "service/calc/section_constants.h"

namespace {

using calctest::fullTime;
using calctest::kNaN;
using calctest::makeNode;
using calctest::numberedInput;
using calctest::runSample;
using calctest::sameBits;
using calctest::zeroInput;

constexpr int kPressureSlot = 48;

// --- identity and tables -----------------------------------------------------

struct NameCase {
  int type, loop, leg, variant, node;
  const char *m, *b, *r, *cladding;
};

TEST(NodeInit, SeriesNames) {
  const NameCase cases[] = {
      {1, 1, 1, 0, 1, "10JEC21SM901", "10JEC21SB901", "10JEC21SR901", "YA21SV01"},
      {2, 3, 2, 1, 3, "10JEC42SM913", "10JEC42SB913", "10JEC42SR913", "YA42SV13"},
      {1, 0, 1, 1, 2, "10JEC11SM912", "10JEC11SB912", "10JEC11SR912", "YA11SV12"},
      {2, 0, 2, 0, 1, "10JEC12SM901", "10JEC12SB901", "10JEC12SR901", "YA12SV01"},
      // Names are set even where no coefficient table exists.
      {1, 2, 1, 0, 3, "10JEC31SM903", "10JEC31SB903", "10JEC31SR903", "YA31SV03"},
  };
  for (const NameCase& c : cases) {
    const CCalcStress calc = makeNode(c.type, c.loop, c.leg, c.variant, c.node);
    const std::string base = c.cladding;
    EXPECT_EQ(calc.get_SigmaMName(), c.m);
    EXPECT_EQ(calc.get_SigmaBName(), c.b);
    EXPECT_EQ(calc.get_SigmaRangeName(), c.r);
    EXPECT_EQ(calc.claddingA.name, base + "A");
    EXPECT_EQ(calc.claddingB.name, base + "B");
    EXPECT_EQ(calc.claddingC.name, base + "C");
    EXPECT_EQ(calc.claddingD.name, base + "D");
    EXPECT_EQ(calc.get_NodeNo(), c.node);
  }
}

TEST(NodeInit, SetParamNameReplacesTwoNames) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  calc.setParamName("M-name", "B-name");
  EXPECT_EQ(calc.get_SigmaMName(), "M-name");
  EXPECT_EQ(calc.get_SigmaBName(), "B-name");
  EXPECT_EQ(calc.get_SigmaRangeName(), "10JEC11SR901");
}

struct TableCase {
  int type, node;
  CCalcStress::Row constant, longitudinal, transverse, angle, temperature, linear, moment;
  double offset;
};

TEST(NodeInit, CoefficientTables) {
  const TableCase cases[] = {
      {1, 1, {0, 0, 0}, {0, 0.34, 0}, {-0.204, 0, -0.016}, {-0.38, 0, 0.08}, {0, -2.24, 0},
       {0, 0, 0}, {0, 7.56, 0}, 0.0},
      {1, 2, {0, 0, 0}, {0, -1.48, 0}, {0.0428, 0, -0.128}, {0.12, 0, -0.78}, {0, 0.94, 0},
       {0, 0, 0}, {0, 1.48, 0}, 1.0},
      {2, 1, {0, -0.5, 0}, {0, -0.054, 0}, {-0.074, 0, 0}, {0, 0, 0}, {0, -1.36, 0}, {0, 0, 0},
       {0, 6.22, 0}, 0.0},
      {2, 2, {0, 0.5, 0}, {0.018, 0.047, 0.051}, {-0.018, 0, -0.043}, {0, 0.15, 0},
       {0, 1.23, 0.52}, {0, 0, 0}, {0, 5.01, 2.29}, 0.0},
      {2, 3, {0, 0, 0}, {-0.0002, -0.159, -0.064}, {0.043, 0, 0}, {0, -0.03, -0.025}, {0, 0, 0},
       {0.046, 1.78, 0.617}, {0, 0, 0}, 0.0},
  };
  for (const TableCase& c : cases) {
    // Loop, leg and variant do not select the table.
    for (int loop : {0, 3}) {
      const CCalcStress calc = makeNode(c.type, loop, 3 - c.type, loop % 2, c.node);
      SCOPED_TRACE(calc.get_SigmaBName());
      EXPECT_TRUE(calc.initialized);
      EXPECT_EQ(calc.coefConst, c.constant);
      EXPECT_EQ(calc.coefLongitudinal, c.longitudinal);
      EXPECT_EQ(calc.coefTransverse, c.transverse);
      EXPECT_EQ(calc.coefAngle, c.angle);
      EXPECT_EQ(calc.coefTemperature, c.temperature);
      EXPECT_EQ(calc.coefTemperatureLinear, c.linear);
      EXPECT_EQ(calc.coefThermalMoment, c.moment);
      EXPECT_EQ(calc.sigmaMOffset, c.offset);
    }
  }
}

TEST(NodeInit, SectionConstantsComeFromTheNodeGeometry) {
  CConst4CalcStressB expected(0, 0, 0);
  expected.set_Data(0.495, 0.07, 0);
  const CCalcStress calc = makeNode(2, 1, 2, 0, 2);
  EXPECT_TRUE(sameBits(calc.sectionModulus, expected.sectionModulus));
  EXPECT_TRUE(sameBits(calc.pressureFactor, expected.pressureFactor));
  EXPECT_TRUE(sameBits(calc.section.bendingFactor, expected.bendingFactor));
}

TEST(NodeInit, CombinationsWithoutTable) {
  CStressData point;
  // Type 1 with another node: uninitialised, every sample refused.
  CCalcStress type1 = makeNode(1, 0, 1, 0, 3);
  EXPECT_FALSE(type1.initialized);
  EXPECT_FALSE(type1.setData(numberedInput()));
  EXPECT_FALSE(runSample(type1, zeroInput(), 10));
  EXPECT_EQ(type1.dayData.result->calcState, TypeTaskCalcNotDone);

  // Type 2 with another node: computed, with NaN stresses.
  CCalcStress type2 = makeNode(2, 0, 2, 0, 4);
  EXPECT_TRUE(type2.initialized);
  EXPECT_TRUE(std::isnan(type2.sigmaMOffset));
  EXPECT_TRUE(runSample(type2, zeroInput(), 10));
  EXPECT_TRUE(std::isnan(type2.sigmaB));
  EXPECT_TRUE(std::isnan(type2.sigmaM));
  EXPECT_TRUE(std::isnan(type2.sigmaRange));
  EXPECT_FALSE(type2.exceeded);
  EXPECT_EQ(type2.maxSigmaRange, 0.0);

  // The pipe's type and type 0 given to the node init.
  CCalcStress pipeType = makeNode(3, 0, 1, 0, 1);
  EXPECT_FALSE(pipeType.initialized);
  CCalcStress none = makeNode(0, 2, 2, 1, 2);
  EXPECT_EQ(none.calcType, CalcStressNone);
  EXPECT_EQ(none.loop, -1);
  EXPECT_EQ(none.get_SigmaBName(), "");
}

TEST(NodeInit, OnlyTheFirstInitCounts) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  calc.init(CalcStressNodeType2, 3, ThreadPipeline2, 1, 3);
  EXPECT_EQ(calc.calcType, CalcStressNodeType1);
  EXPECT_EQ(calc.loop, 0);
  EXPECT_EQ(calc.get_SigmaBName(), "10JEC11SB901");
  EXPECT_EQ(calc.coefThermalMoment, (CCalcStress::Row{0, 7.56, 0}));
}

TEST(NodeInit, ConstructedCalculatorRefusesSamples) {
  CCalcStress calc;
  EXPECT_EQ(calc.calcType, CalcStressNone);
  EXPECT_EQ(calc.leg, ThreadPipeline1);
  EXPECT_EQ(calc.dayData.taskType, TirelTaskStressDay);
  EXPECT_EQ(calc.rangeLimit, 558.0);
  EXPECT_EQ(calc.timeMaxSigmaB, "нет данных");
  EXPECT_FALSE(calc.setData(numberedInput()));
  EXPECT_TRUE(std::isnan(calc.pressure));
  EXPECT_FALSE(calc.isValid());
}

// --- inputs ------------------------------------------------------------------

struct SlotCase {
  int type, loop, leg, variant;
  int transverse, longitudinal, rotation, temperature;  // valuesM slots
  int thermalMoment;                                    // valuesT slot
};

TEST(NodeSetData, ReadsTheSlotsOfItsNode) {
  const SlotCase cases[] = {
      {1, 0, 1, 0, 0, 8, 16, 40, 0},   {1, 2, 1, 1, 5, 13, 21, 42, 2},
      {1, 3, 1, 1, 7, 15, 23, 43, 3},  {2, 1, 2, 0, 26, 34, 18, 45, 5},
      {2, 3, 2, 1, 31, 39, 23, 47, 7}, {2, 0, 1, 0, 24, 32, 16, 40, 0},  // leg picks the leg slots
      {1, 1, 2, 1, 3, 11, 19, 45, 5},
  };
  const CTirelInput input = numberedInput();
  for (const SlotCase& c : cases) {
    CCalcStress calc = makeNode(c.type, c.loop, c.leg, c.variant, 1);
    ASSERT_TRUE(calc.setData(input));
    SCOPED_TRACE(calc.get_SigmaBName());
    EXPECT_EQ(calc.transverseDeflection, 1000 + c.transverse);
    EXPECT_EQ(calc.longitudinalShift, 1000 + c.longitudinal);
    EXPECT_EQ(calc.rotationAngle, 1000 + c.rotation);
    EXPECT_EQ(calc.legTemperature, 1000 + c.temperature - 20.0);
    EXPECT_EQ(calc.legThermalMoment, 2000 + c.thermalMoment);
    EXPECT_EQ(calc.pressure, 1000 + kPressureSlot);
  }
}

TEST(NodeSetData, IdentityOutsideTheRecordReadsNothing) {
  for (auto [loop, variant] : {std::pair{4, 0}, std::pair{-1, 0}, std::pair{0, 2}}) {
    CCalcStress calc = makeNode(2, loop, 2, variant, 1);
    EXPECT_FALSE(calc.setData(numberedInput()));
    EXPECT_TRUE(std::isnan(calc.pressure));
    EXPECT_FALSE(calc.isValid());
  }
}

// --- stresses ----------------------------------------------------------------

TEST(NodeStress, PressureOnlyOnTypeTwoNodeOne) {
  CTirelInput input = zeroInput();
  input.valuesM[kPressureSlot] = 100.0;
  CCalcStress calc = makeNode(2, 0, 2, 0, 1);
  ASSERT_TRUE(runSample(calc, input, 3600));
  EXPECT_EQ(calc.momentX, 0.0);
  EXPECT_EQ(calc.momentY, -0.5);
  EXPECT_EQ(calc.momentZ, 0.0);
  EXPECT_TRUE(sameBits(calc.sigmaB, 0.5 / calc.sectionModulus));
  EXPECT_TRUE(sameBits(calc.sigmaM, calc.pressureFactor * 100.0 + 0.0));
  EXPECT_TRUE(sameBits(calc.sigmaRange, calc.sigmaB + calc.sigmaM));
  EXPECT_NEAR(calc.sigmaB, 11.496, 5e-4);
  EXPECT_NEAR(calc.sigmaM, 280.474, 5e-4);
  EXPECT_NEAR(calc.sigmaRange, 291.97, 5e-3);
  EXPECT_FALSE(calc.exceeded);
}

TEST(NodeStress, ZeroInputsGiveOnlyTheOffset) {
  struct Case {
    int node;
    double sigmaM;
  };
  for (const Case c : {Case{1, 0.0}, Case{2, 1.0}}) {
    CCalcStress calc = makeNode(1, 2, 1, 0, c.node);
    ASSERT_TRUE(runSample(calc, zeroInput(), 60));
    EXPECT_EQ(calc.momentX, 0.0);
    EXPECT_EQ(calc.momentY, 0.0);
    EXPECT_EQ(calc.momentZ, 0.0);
    EXPECT_EQ(calc.sigmaB, 0.0);
    EXPECT_EQ(calc.sigmaM, c.sigmaM);
    EXPECT_EQ(calc.sigmaRange, c.sigmaM);
    EXPECT_FALSE(calc.exceeded);
  }
}

// The moment of the text, term by term from left to right.
double writtenMoment(const CCalcStress& c, int i, double divisor) {
  return c.coefConst[i] + c.coefTransverse[i] * c.transverseDeflection +
         c.coefLongitudinal[i] * c.longitudinalShift + (c.coefAngle[i] * c.rotationAngle) * 1000 +
         (c.coefTemperature[i] * c.legTemperature) / divisor +
         (c.coefThermalMoment[i] * c.legThermalMoment) * 0.01 +
         (c.legTemperature * c.coefTemperatureLinear[i]) * 0.01;
}

TEST(NodeStress, MomentsAndStressesOfEveryTableBitForBit) {
  struct Case {
    int type, leg, node;
  };
  const Case cases[] = {{1, 1, 1}, {1, 1, 2}, {2, 2, 1}, {2, 2, 2}, {2, 2, 3}, {2, 1, 3}};
  CTirelInput input = zeroInput();
  for (int i = 0; i < 40; ++i) input.valuesM[i] = 0.37 * i - 3.1;
  for (int i = 16; i < 24; ++i) input.valuesM[i] = 0.0013 * (i - 19);  // angles
  for (int i = 40; i < 48; ++i) input.valuesM[i] = 281.3 + i;
  input.valuesM[kPressureSlot] = 159.7;
  for (int i = 0; i < 8; ++i) input.valuesT[i] = 11.9 * i - 40.1;
  for (const Case c : cases) {
    CCalcStress calc = makeNode(c.type, 1, c.leg, 1, c.node);
    ASSERT_TRUE(runSample(calc, input, 100));
    SCOPED_TRACE(calc.get_SigmaBName());
    const double divisor = c.leg == 2 ? 402.98507462686564 : 144.84217031508;
    const double imx = writtenMoment(calc, 0, divisor);
    const double imy = writtenMoment(calc, 1, divisor);
    const double imz = writtenMoment(calc, 2, divisor);
    EXPECT_TRUE(sameBits(calc.momentX, imx));
    EXPECT_TRUE(sameBits(calc.momentY, imy));
    EXPECT_TRUE(sameBits(calc.momentZ, imz));
    const double sigmaB = std::sqrt((imx * imx + imy * imy) + imz * imz) / calc.sectionModulus;
    const double sigmaM = calc.pressureFactor * 159.7 + calc.sigmaMOffset;
    EXPECT_TRUE(sameBits(calc.sigmaB, sigmaB));
    EXPECT_TRUE(sameBits(calc.sigmaM, sigmaM));
    EXPECT_TRUE(sameBits(calc.sigmaRange, sigmaB + sigmaM));
    EXPECT_EQ(calc.exceeded, sigmaB + sigmaM > 558.0);
  }
}

TEST(NodeStress, LegsDifferOnlyInTheTemperatureDivisor) {
  CTirelInput input = zeroInput();
  input.valuesM[45] = 120.0;  // loop 2 on leg 2
  input.valuesM[41] = 120.0;  // loop 2 on leg 1
  CCalcStress leg1 = makeNode(2, 1, 1, 0, 1);
  CCalcStress leg2 = makeNode(2, 1, 2, 0, 1);
  ASSERT_TRUE(runSample(leg1, input, 5));
  ASSERT_TRUE(runSample(leg2, input, 5));
  EXPECT_TRUE(sameBits(leg1.momentY, -0.5 + (-1.36 * 100.0) / 144.84217031508));
  EXPECT_TRUE(sameBits(leg2.momentY, -0.5 + (-1.36 * 100.0) / 402.98507462686564));
  EXPECT_EQ(leg1.momentX, leg2.momentX);
  EXPECT_EQ(leg1.momentZ, leg2.momentZ);
}

// SigmaR is pinned to an exact value by a pressure factor of 1 and zero
// moments (type 1, node 1, zero inputs).
CCalcStress calculatorWithSigmaR(double sigmaRange) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  calc.pressureFactor = 1.0;
  CTirelInput input = zeroInput();
  input.valuesM[kPressureSlot] = sigmaRange;
  runSample(calc, input, 20);
  return calc;
}

TEST(NodeStress, RangeLimitIsExceededOnlyAbove558) {
  struct Case {
    double sigmaRange;
    bool exceeded;
  };
  const Case cases[] = {
      {557.9, false}, {558.0, false}, {std::nextafter(558.0, 1e9), true}, {1000.0, true}};
  for (const Case c : cases) {
    const CCalcStress calc = calculatorWithSigmaR(c.sigmaRange);
    ASSERT_EQ(calc.sigmaRange, c.sigmaRange);
    EXPECT_EQ(calc.exceeded, c.exceeded) << c.sigmaRange;
  }
}

TEST(NodeStress, NaNLongitudinalShiftGivesNaNBendingOnly) {
  CTirelInput input = zeroInput();
  input.valuesM[kPressureSlot] = 300.0;
  input.valuesM[8] = kNaN;  // type 1, loop 1, variant 0
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  CStressData point;
  ASSERT_TRUE(runSample(calc, input, 10, false, point));
  EXPECT_TRUE(std::isnan(calc.momentX));
  EXPECT_TRUE(std::isnan(calc.momentY));
  EXPECT_TRUE(std::isnan(calc.momentZ));
  EXPECT_TRUE(std::isnan(calc.sigmaB));
  EXPECT_TRUE(std::isnan(calc.sigmaRange));
  EXPECT_TRUE(sameBits(calc.sigmaM, calc.pressureFactor * 300.0 + 0.0));
  EXPECT_FALSE(calc.exceeded);
  EXPECT_EQ(calc.maxSigmaB, 0.0);
  EXPECT_EQ(calc.maxSigmaRange, 0.0);
  EXPECT_EQ(calc.secMaxSigmaRange, -1);
  EXPECT_EQ(calc.maxSigmaM, calc.sigmaM);
  EXPECT_EQ(calc.dayPoints.size(), 1u);  // first sample of the day
  EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcDone);
}

TEST(NodeStress, NaNInATestedInputRefusesTheSample) {
  // Tested slots of type 1, loop 1, variant 0, leg 1: transverse, rotation,
  // leg temperature, pressure (valuesM) and leg thermal moment (valuesT).
  struct Case {
    bool inT;
    int slot;
  };
  const Case cases[] = {{false, 0}, {false, 16}, {false, 40}, {false, kPressureSlot}, {true, 0}};
  for (const Case c : cases) {
    CCalcStress calc = makeNode(1, 0, 1, 0, 1);
    CTirelInput good = zeroInput();
    good.valuesM[kPressureSlot] = 50.0;
    ASSERT_TRUE(runSample(calc, good, 10));
    const double sigmaM = calc.sigmaM;
    const std::size_t records = calc.dayData.records.size();

    CTirelInput bad = good;
    (c.inT ? bad.valuesT : bad.valuesM)[c.slot] = kNaN;
    CStressData point;
    point.time = 77;
    EXPECT_FALSE(runSample(calc, bad, 11, true, point)) << c.slot;
    EXPECT_EQ(calc.sigmaM, sigmaM);
    EXPECT_EQ(calc.sigmaRange, sigmaM);
    EXPECT_FALSE(calc.exceeded);
    EXPECT_EQ(calc.dayPoints.size(), 1u);
    EXPECT_EQ(point.time, 77);
    EXPECT_EQ(calc.dayData.records.size(), records);
    EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcPartial);
  }
}

// --- maxima ------------------------------------------------------------------

TEST(NodeMaxima, RiseStrictlyAndRememberTheirTime) {
  struct Step {
    int second;
    double pressure;
    int expectedSecond;  // of maxSigmaM after the step
  };
  // Type 1, node 1, zero inputs: SigmaB = 0, SigmaM = SigmaR = pf * pressure.
  const Step steps[] = {
      {5, -10.0, -1},  // negative SigmaM never becomes the maximum
      {6, 10.0, 6},
      {7, 10.0, 6},    // equal value: no move
      {8, 9.0, 6},
      {9, 20.0, 9},
      {10, kNaN, 9},   // refused sample
  };
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  for (const Step& step : steps) {
    CTirelInput input = zeroInput();
    input.valuesM[kPressureSlot] = step.pressure;
    runSample(calc, input, step.second);
    EXPECT_EQ(calc.secMaxSigmaM, step.expectedSecond) << step.second;
    EXPECT_EQ(calc.secMaxSigmaRange, step.expectedSecond) << step.second;
    const std::string text =
        step.expectedSecond < 0 ? "нет данных" : calctest::timeText(step.expectedSecond);
    EXPECT_EQ(calc.timeMaxSigmaM, text);
    EXPECT_EQ(calc.timeMaxSigmaRange, text);
  }
  EXPECT_EQ(calc.maxSigmaM, calc.pressureFactor * 20.0 + 0.0);
  // SigmaB stayed 0, which is not above the starting maximum.
  EXPECT_EQ(calc.maxSigmaB, 0.0);
  EXPECT_EQ(calc.secMaxSigmaB, -1);
  EXPECT_EQ(calc.timeMaxSigmaB, "нет данных");
}

TEST(NodeMaxima, TimeTextsOfAnyLengthAreKept) {
  CCalcStress calc = makeNode(2, 0, 2, 0, 1);
  CTirelInput input = zeroInput();
  CStressData point;
  for (const char* text :
       {"short", "a time text longer than the clock's nineteen", "2024.03.07_10:00:00"}) {
    input.valuesM[kPressureSlot] += 10.0;
    calc.clearValues();
    calc.setData(input);
    ASSERT_TRUE(calc.calcStress(100, fullTime(100), text, false, point));
    EXPECT_EQ(calc.timeMaxSigmaM, text);
    EXPECT_EQ(calc.timeMaxSigmaRange, text);
  }
}

// --- report points and the day store -----------------------------------------

struct PointStep {
  int second;
  double pressure;  // SigmaM moves by about 2.8 per unit
  bool wantPoint;
  bool expectPoint;
};

void runPointSteps(const std::vector<PointStep>& steps) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  std::size_t points = 0;
  for (const PointStep& step : steps) {
    CTirelInput input = zeroInput();
    input.valuesM[kPressureSlot] = step.pressure;
    CStressData point;
    point.time = -77;
    ASSERT_TRUE(runSample(calc, input, step.second, step.wantPoint, point));
    points += step.expectPoint ? 1 : 0;
    ASSERT_EQ(calc.dayPoints.size(), points) << "second " << step.second;
    ASSERT_EQ(calc.runPoints.size(), points);
    EXPECT_EQ(point.time, step.expectPoint ? fullTime(step.second) : -77);
  }
}

TEST(NodePoints, RuleByChangeTimeAndRequest) {
  runPointSteps({
      {100, 10.0, false, true},    // first sample of the day
      {101, 10.5, false, false},   // moved by 1.4
      {1899, 10.0, false, false},  // 1799 s after the newest point
      {1900, 10.0, false, true},   // 1800 s
      {1901, 12.0, false, true},   // moved by 5.6
      {1902, 12.0, true, true},    // asked for
      {1903, 13.0, false, false},  // 2.8 from the newest point
  });
}

TEST(NodePoints, ChangeIsMeasuredAgainstTheNewestPoint) {
  runPointSteps({
      {100, 10.0, false, true},
      {101, 11.0, false, false},  // 2.8
      {102, 12.0, false, true},   // 5.6 from the point at 100
      {103, 13.0, false, false},  // 2.8 from the point at 102
  });
}

TEST(NodePoints, FirstAndLastSecondOfTheDayAlwaysMakePoints) {
  runPointSteps({
      {50, 10.0, false, true},
      {0, 10.0, false, true},
      {1, 10.0, false, false},
      {86398, 10.0, false, true},  // 1800 s and more
      {86399, 10.0, false, true},
  });
}

TEST(NodePoints, PointHoldsTheSample) {
  CTirelInput input = numberedInput();
  CCalcStress calc = makeNode(2, 1, 2, 0, 3);
  CStressData point;
  ASSERT_TRUE(runSample(calc, input, 4000, false, point));
  EXPECT_EQ(point.time, fullTime(4000));
  EXPECT_EQ(point.second, 4000);
  EXPECT_EQ(point.sigmaB, calc.sigmaB);
  EXPECT_EQ(point.sigmaM, calc.sigmaM);
  EXPECT_EQ(point.momentX, calc.momentX);
  EXPECT_EQ(point.momentY, calc.momentY);
  EXPECT_EQ(point.momentZ, calc.momentZ);
  EXPECT_EQ(point.pressure, 1048.0);
  EXPECT_EQ(point.transverseDeflection, 1026.0);
  EXPECT_EQ(point.longitudinalShift, 1034.0);
  EXPECT_EQ(point.rotationAngle, 1018.0);
  EXPECT_EQ(point.legTemperature, 1045.0 - 20.0);
  EXPECT_EQ(point.legThermalMoment, 2005.0);
  EXPECT_EQ(point.pipeTemperature, 0.0);
  EXPECT_EQ(point.pipeThermalMoment, 0.0);
  EXPECT_EQ(calc.dayPoints.back().momentY, point.momentY);
  EXPECT_EQ(calc.runPoints.back().second, 4000);
}

TEST(NodePoints, DayStoreGetsPointsForcedAndOtherSamplesThinned) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  CTirelInput input = zeroInput();
  input.valuesM[kPressureSlot] = 10.0;
  runSample(calc, input, 100);  // point: forced into the chart
  runSample(calc, input, 101);  // no point: ends the forced stretch
  runSample(calc, input, 102);  // no point, no deviation: skipped
  ASSERT_EQ(calc.dayData.records.size(), 2u);
  EXPECT_EQ(calc.dayData.records[0].time, 100);
  EXPECT_EQ(calc.dayData.records[1].time, 101);
  EXPECT_EQ(calc.dayData.records[1].values,
            (std::vector<double>{calc.sigmaB, calc.sigmaM}));

  CStressData point;
  runSample(calc, input, 103, true, point);  // asked-for point: forced again
  ASSERT_EQ(calc.dayData.records.size(), 4u);
  EXPECT_EQ(calc.dayData.records[2].time, 102);  // the skipped sample first
  EXPECT_EQ(calc.dayData.records[3].time, 103);
  EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcDone);
}

// --- clearing ----------------------------------------------------------------

TEST(NodeClear, ValuesKeepTheStressesAndDataDropsTheDay) {
  CCalcStress calc = calculatorWithSigmaR(600.0);
  ASSERT_TRUE(calc.exceeded);
  calc.calcSigmaSectionSurfacing(fullTime(20), calctest::timeText(20));

  calc.clearValues();
  EXPECT_FALSE(calc.exceeded);
  for (double input : {calc.pressure, calc.transverseDeflection, calc.longitudinalShift,
                       calc.rotationAngle, calc.legTemperature, calc.legThermalMoment,
                       calc.momentX, calc.momentY, calc.momentZ}) {
    EXPECT_TRUE(std::isnan(input));
  }
  EXPECT_EQ(calc.sigmaRange, 600.0);
  EXPECT_EQ(calc.maxSigmaRange, 600.0);
  EXPECT_EQ(calc.dayPoints.size(), 1u);

  calc.clearData();
  EXPECT_TRUE(std::isnan(calc.sigmaM));
  EXPECT_TRUE(std::isnan(calc.sigmaB));
  EXPECT_TRUE(std::isnan(calc.sigmaRange));
  EXPECT_EQ(calc.maxSigmaM, 0.0);
  EXPECT_EQ(calc.maxSigmaRange, 0.0);
  EXPECT_EQ(calc.secMaxSigmaM, -1);
  EXPECT_EQ(calc.secMaxSigmaRange, -1);
  EXPECT_EQ(calc.timeMaxSigmaM, "нет данных");
  EXPECT_EQ(calc.timeMaxSigmaRange, "нет данных");
  EXPECT_TRUE(std::isnan(calc.claddingA.value));
  EXPECT_EQ(calc.claddingD.maxTime, -1);
  EXPECT_EQ(calc.claddingD.name, "YA11SV01D");
  EXPECT_TRUE(calc.dayPoints.empty());
  EXPECT_TRUE(calc.dayData.records.empty());
  // The run list, identity and set-points stay.
  EXPECT_EQ(calc.runPoints.size(), 1u);
  EXPECT_TRUE(calc.initialized);
  EXPECT_EQ(calc.dayData.ustav.size(), 2u);
  EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcDone);

  // The next day starts with a point again.
  runSample(calc, zeroInput(), 30);
  EXPECT_EQ(calc.dayPoints.size(), 1u);
  EXPECT_EQ(calc.runPoints.size(), 2u);
}

// --- cladding ----------------------------------------------------------------

TEST(SigmaStress, SetValueRaisesTheMaximumStrictly) {
  struct Step {
    double value;
    bool newMaximum;
    long expectedTime;
  };
  const Step steps[] = {
      {-1e300, true, 1}, {-1e300, false, 1}, {kNaN, false, 1}, {5.0, true, 4}, {4.0, false, 4}};
  CSigmaStress series;
  EXPECT_EQ(series.maxValue, -1.7976931348623157e308);
  EXPECT_EQ(series.maxTimeText, "нет данных");
  EXPECT_EQ(series.maxTime, -1);
  long time = 1;
  for (const Step& step : steps) {
    const std::string text = "t" + std::to_string(time);
    EXPECT_EQ(series.set_Value(step.value, time, text), step.newMaximum) << time;
    EXPECT_TRUE(sameBits(series.value, step.value));
    EXPECT_EQ(series.maxTime, step.expectedTime);
    EXPECT_EQ(series.maxTimeText, "t" + std::to_string(step.expectedTime));
    ++time;
  }
  series.set_Name("YA11SV01A");
  series.clearData();
  EXPECT_EQ(series.name, "YA11SV01A");
  EXPECT_TRUE(std::isnan(series.value));
  EXPECT_EQ(series.maxValue, -1.7976931348623157e308);
  EXPECT_EQ(series.maxTimeText, "нет данных");
  EXPECT_EQ(series.maxTime, -1);
}

TEST(NodeCladding, FourSidesOfTheBendingPlanes) {
  CTirelInput input = numberedInput();
  input.valuesM[40] = 120.0;  // leg temperature 100
  input.valuesM[kPressureSlot] = 150.0;
  for (int i = 0; i < 24; ++i) input.valuesM[i] = 0.01 * i;
  CCalcStress calc = makeNode(1, 0, 1, 0, 2);
  ASSERT_TRUE(runSample(calc, input, 10));

  const double th = (interpolateAlpha(100.0) - interpolateAlphaSurface(100.0)) *
                    calc.section.thermalFactor;
  const double f = calc.section.bendingFactor;
  EXPECT_TRUE(calc.calcSigmaSectionSurfacing(fullTime(10), "T10"));
  EXPECT_TRUE(sameBits(calc.claddingA.value, calc.momentX * f + calc.sigmaM - th));
  EXPECT_TRUE(sameBits(calc.claddingB.value, calc.sigmaM - calc.momentX * f - th));
  EXPECT_TRUE(sameBits(calc.claddingC.value, calc.momentY * f + calc.sigmaM - th));
  EXPECT_TRUE(sameBits(calc.claddingD.value, calc.sigmaM - calc.momentY * f - th));
  EXPECT_EQ(calc.claddingC.maxTimeText, "T10");
  EXPECT_EQ(calc.claddingC.maxTime, fullTime(10));
  // The same values again are no new maximum.
  EXPECT_FALSE(calc.calcSigmaSectionSurfacing(fullTime(11), "T11"));
  EXPECT_EQ(calc.claddingA.maxTimeText, "T10");
}

TEST(NodeCladding, TemperatureOutOfTableLeavesNoThermalTerm) {
  CTirelInput input = zeroInput();
  input.valuesM[40] = 500.0;  // leg temperature 480
  input.valuesM[kPressureSlot] = 150.0;
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  ASSERT_TRUE(runSample(calc, input, 10));
  testing::internal::CaptureStdout();
  calc.calcSigmaSectionSurfacing(fullTime(10), "T10");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Invalid temperature (480)\nInvalid temperature (480)\n");
  const double f = calc.section.bendingFactor;
  EXPECT_EQ(calc.claddingA.value, calc.momentX * f + calc.sigmaM);
  EXPECT_EQ(calc.claddingD.value, calc.sigmaM - calc.momentY * f);
}

TEST(NodeCladding, WithoutComputedMomentsValuesAreNaN) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  calc.setData(zeroInput());
  EXPECT_FALSE(calc.calcSigmaSectionSurfacing(fullTime(10), "T10"));
  EXPECT_TRUE(std::isnan(calc.claddingA.value));
  EXPECT_EQ(calc.claddingA.maxTimeText, "нет данных");
}

// --- value semantics ---------------------------------------------------------

TEST(NodeCopy, CopiesAreIndependentAndOwnTheirResult) {
  std::vector<CCalcStress> calcs;
  for (int i = 0; i < 44; ++i) {  // the list reallocates and copies several times
    CCalcStress calc = makeNode(2, i % 4, 2, i % 2, 1 + i % 3);
    CTirelInput input = zeroInput();
    input.valuesM[kPressureSlot] = 10.0 + i;
    runSample(calc, input, 100);
    runSample(calc, input, 101);
    calcs.push_back(calc);
  }
  for (std::size_t i = 0; i < calcs.size(); ++i) {
    EXPECT_EQ(calcs[i].dayData.records.size(), 2u);
    EXPECT_EQ(calcs[i].runPoints.size(), 1u);
    EXPECT_EQ(calcs[i].timeMaxSigmaM, calctest::timeText(100));
  }

  CCalcStress copy = calcs[0];
  ASSERT_NE(copy.dayData.result.get(), calcs[0].dayData.result.get());
  copy.clearData();
  runSample(copy, zeroInput(), 5);
  copy.dayData.result->set_TypeTaskCalc(TypeTaskCalcNotDone);
  EXPECT_EQ(calcs[0].dayData.records.size(), 2u);
  EXPECT_EQ(calcs[0].dayPoints.size(), 1u);
  EXPECT_EQ(calcs[0].dayData.result->calcState, TypeTaskCalcDone);

  calcs[1] = copy;
  EXPECT_NE(calcs[1].dayData.result.get(), copy.dayData.result.get());
  EXPECT_EQ(calcs[1].dayData.result->calcState, TypeTaskCalcPartial);
  EXPECT_EQ(calcs[1].get_SigmaBName(), copy.get_SigmaBName());
  EXPECT_EQ(calcs[1].runPoints.size(), copy.runPoints.size());
}

}  // namespace
