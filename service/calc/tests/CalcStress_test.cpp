/*
 * Checks the node calculator CCalcStress and its cladding series CSigmaStress, from names and
 * input slots through moments and stresses to maxima, points, day records, clearing and copying. A
 * calculator from makeNode gets its samples through runSample, or by hand through clearValues,
 * setData and calcStress in that order; calcSigmaSectionSurfacing then uses the moments and SigmaM
 * of that sample. Maxima, day points and day records build up over samples until clearData, while
 * the run's points outlive it. Most stress tests start from zeroInput and change a few slots, so
 * that the expected value can be worked out by hand.
 */
#include "service/calc/CalcStress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "service/calc/material_tables.h"
#include "service/calc/section_constants.h"
#include "service/calc/tests/calc_stress_test_support.h"

namespace {

using calctest::fullTime;
using calctest::kNaN;
using calctest::makeNode;
using calctest::numberedInput;
using calctest::runSample;
using calctest::sameBits;
using calctest::zeroInput;

// Pressure has a single slot, shared by all loops, legs and variants.
constexpr int kPressureSlot = 48;

// --- identity and tables -----------------------------------------------------

struct NameCase {
  // The loop counts from zero and the leg from one, as init() takes them.
  int type, loop, leg, variant, node;
  const char *m, *b, *r, *cladding;
};

// A name carries loop + 1, the leg, then variant and node: loop 3, leg 2, variant 1, node 3 gives
// 10JEC42SM913 and YA42SV13. The type is not part of it, so two calculators differing only in type
// would share their names.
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

// Only the SigmaM and SigmaB names are replaced; the SigmaR name keeps the value built by init().
TEST(NodeInit, SetParamNameReplacesTwoNames) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  calc.setParamName("M-name", "B-name");
  EXPECT_EQ(calc.get_SigmaMName(), "M-name");
  EXPECT_EQ(calc.get_SigmaBName(), "B-name");
  EXPECT_EQ(calc.get_SigmaRangeName(), "10JEC11SR901");
}

TEST(NodeInit, SectionConstantsComeFromTheNodeGeometry) {
  // R 0.495, S 0.07, h 0 (calc_stress_expected.py, as in section_constants_test).
  const CCalcStress calc = makeNode(2, 1, 2, 0, 2);
  EXPECT_TRUE(sameBits(calc.sectionModulus, 0x1.644c3c1aaf218p-5));
  EXPECT_TRUE(sameBits(calc.pressureFactor, 0x1.6701970e4f80ap+1));
  EXPECT_TRUE(sameBits(calc.section.bendingFactor, 0x1.3bd988ae4c89ep+4));
}

// A missing table has two outcomes. Type 1 stays uninitialised and refuses samples, while type 2
// accepts them and computes NaN, so a true return from a sample does not by itself mean usable
// stresses.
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
  // Comparisons with NaN are false, so a NaN SigmaR neither sets the flag nor moves the maximum
  // away from its starting value of 0.
  EXPECT_FALSE(type2.exceeded);
  EXPECT_EQ(type2.maxSigmaRange, 0.0);

  // The pipe's type and type 0 given to the node init.
  CCalcStress pipeType = makeNode(3, 0, 1, 0, 1);
  EXPECT_FALSE(pipeType.initialized);
  // Type 0 stops init() before anything is assigned: the loop keeps its constructed -1 and the
  // names stay empty.
  CCalcStress none = makeNode(0, 2, 2, 1, 2);
  EXPECT_EQ(none.calcType, CalcStressNone);
  EXPECT_EQ(none.loop, -1);
  EXPECT_EQ(none.get_SigmaBName(), "");
}

// The second call differs from the first in every argument, so a field that it managed to
// overwrite would show in the type, the loop, the name or the coefficient row.
TEST(NodeInit, OnlyTheFirstInitCounts) {
  CCalcStress calc = makeNode(1, 0, 1, 0, 1);
  calc.init(CalcStressNodeType2, 3, ThreadPipeline2, 1, 3);
  EXPECT_EQ(calc.calcType, CalcStressNodeType1);
  EXPECT_EQ(calc.loop, 0);
  EXPECT_EQ(calc.get_SigmaBName(), "10JEC11SB901");
  EXPECT_EQ(calc.coefThermalMoment, (CCalcStress::Row{0, 7.56, 0}));
}

// The constructed state is already complete enough to be asked: task type, range limit and
// placeholder time text are set, and a refused setData() leaves the inputs NaN, which makes
// isValid() false.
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
  // With p = 2 * loop + variant, the type 1 slots are p, 8 + p and 16 + p; type 2 takes 24 + p and
  // 32 + p but shares the rotation slots. Type 2, loop 3, variant 1 has p = 7 and so reads 31, 39
  // and 23.
  int transverse, longitudinal, rotation, temperature;  // valuesM slots
  // The leg alone picks the leg slots: 40 + loop and valuesT[loop] on leg 1, 44 + loop and
  // valuesT[4 + loop] on leg 2.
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

// The slot arithmetic alone would not stop these identities. For type 2, loop 4 leads to slot 32,
// a longitudinal shift, and variant 2 on loop 0 to slot 26, which belongs to the next loop. The
// check has to come before the first read, hence the pressure that is still NaN.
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
  // This table has a constant of -0.5 in moment Y, so SigmaB is not zero at rest: 0.5 over a
  // modulus of about 0.04349 is 11.496. SigmaM is 2.80474 * 100, and SigmaR is the sum of the two,
  // 291.97.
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

// Type 1 has no constant moments, which leaves only the offset added to SigmaM: 0 for node 1 and 1
// for node 2.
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

// Every slot of a family holds one value, so a calculator's loop and variant
// do not change its inputs: transverse 3.7 (type 1) and 2.3 (type 2),
// longitudinal -1.9 and 1.3, angle 0.0021, leg temperature 287.4, leg
// thermal moment 41.7, pressure 160.3.
CTirelInput sameInEveryFamily() {
  CTirelInput input = zeroInput();
  // Eight slots per family cover four loops with two variants each; in the leg families they are
  // four loops on leg 1 followed by four on leg 2.
  for (int k = 0; k < 8; ++k) {
    input.valuesM[k] = 3.7;
    input.valuesM[8 + k] = -1.9;
    input.valuesM[16 + k] = 0.0021;
    input.valuesM[24 + k] = 2.3;
    input.valuesM[32 + k] = 1.3;
    input.valuesM[40 + k] = 287.4;
    input.valuesT[k] = 41.7;
  }
  input.valuesM[kPressureSlot] = 160.3;
  return input;
}

// Each row gives moments X, Y and Z, then SigmaB, SigmaM and SigmaR. SigmaM is equal everywhere
// except on type 1 node 2, where the offset makes it exactly 1 higher.
TEST(NodeStress, MomentsAndStressesOfEveryTableBitForBit) {
  // Expected doubles from calc_stress_expected.py, a model written from the
  // coefficient tables and formulas (moment terms left to right, SigmaB, SigmaM,
  // SigmaR), so a wrong coefficient, term, order or divisor changes a bit.
  struct Case {
    int type, node, leg;
    calctest::Results results;
  };
  // One row per table and leg.
  // clang-format off
  const Case cases[] = {
      {1, 1, 1, {-0x1.8d844d013a92ap+0, -0x1.a0fc543c8e7a8p+0, 0x1.bda5119ce075ep-4,
       0x1.9e6a2f0ee0bb2p+5, 0x1.c199642c85908p+8, 0x1.f566aa0e61a7ep+8}},
      {1, 1, 2, {-0x1.8d844d013a92ap+0, 0x1.052a007c961bep+0, 0x1.bda5119ce075ep-4,
       0x1.5653d400a5e52p+5, 0x1.c199642c85908p+8, 0x1.ec63deac9a4d2p+8}},
      {1, 2, 1, {0x1.a435696e58a33p-2, 0x1.4a87ccd427241p+2, -0x1.0e48e8a71de6ap+1,
       0x1.0143457187fa4p+7, 0x1.c299642c85908p+8, 0x1.219d8372a4c6dp+9}},
      {1, 2, 2, {0x1.a435696e58a33p-2, 0x1.0362a2cc28720p+2, -0x1.0e48e8a71de6ap+1,
       0x1.a5fbe619926e3p+6, 0x1.c299642c85908p+8, 0x1.160c2ed975160p+9}},
      {2, 1, 1, {-0x1.5c91d14e3bcd3p-3, -0x1.f2e9ee4a58280p-2, 0x0.0p+0, 0x1.7bb658a8e8e58p+3,
       0x1.c199642c85908p+8, 0x1.cd7716f1ccd7bp+8}},
      {2, 1, 2, {-0x1.5c91d14e3bcd3p-3, 0x1.1f015c701b9a6p+0, 0x0.0p+0, 0x1.a126fba0fb947p+4,
       0x1.c199642c85908p+8, 0x1.dbabd3e69549cp+8}},
      {2, 2, 1, {-0x1.26e978d4fdf39p-6, 0x1.4f1b232bf305cp+2, 0x1.e1e028fd1b2eep+0,
       0x1.ffb8bd9673d61p+6, 0x1.c199642c85908p+8, 0x1.20c3c9c911430p+9}},
      {2, 2, 2, {-0x1.26e978d4fdf39p-6, 0x1.e406095e35b6dp+1, 0x1.4472b0bfd742dp+0,
       0x1.6ec9a1d371661p+6, 0x1.c199642c85908p+8, 0x1.0ea5e650b0f50p+9}},
      // No temperature term: both legs agree.
      {2, 3, 1, {0x1.c5ed4a1ad6451p-3, 0x1.1f5c7cd898b2ep+2, 0x1.839fdbd2fa0d7p+0,
       0x1.b44343e06566ep+6, 0x1.c199642c85908p+8, 0x1.17551a924f752p+9}},
      {2, 3, 2, {0x1.c5ed4a1ad6451p-3, 0x1.1f5c7cd898b2ep+2, 0x1.839fdbd2fa0d7p+0,
       0x1.b44343e06566ep+6, 0x1.c199642c85908p+8, 0x1.17551a924f752p+9}},
  };
  // clang-format on
  const CTirelInput input = sameInEveryFamily();
  for (const Case& c : cases) {
    // Loop and variant do not select the table.
    for (auto [loop, variant] : {std::pair{0, 0}, std::pair{3, 1}}) {
      // The two pairs are the lowest and the highest loop and variant. They read different slots
      // holding equal values, so a result that differs between them means that loop or variant has
      // leaked into the choice of coefficients.
      CCalcStress calc = makeNode(c.type, loop, c.leg, variant, c.node);
      ASSERT_TRUE(runSample(calc, input, 100));
      SCOPED_TRACE(calc.get_SigmaBName());
      calctest::expectResults(calc, c.results);
    }
  }
}

TEST(NodeStress, LegsDifferOnlyInTheTemperatureDivisor) {
  CTirelInput input = zeroInput();
  // Both legs get 120 degrees, reduced to 100. The term -1.36 * 100 is then divided by the leg's
  // own divisor, giving a moment Y of about -1.439 on leg 1 and -0.837 on leg 2.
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
  // The factor is overwritten after init(), which had set it from the section. SigmaM is then 1 *
  // pressure + 0 and SigmaB is 0, so SigmaR equals the pressure without rounding.
  calc.pressureFactor = 1.0;
  CTirelInput input = zeroInput();
  input.valuesM[kPressureSlot] = sigmaRange;
  runSample(calc, input, 20);
  return calc;
}

// The comparison with the limit is strict. nextafter gives the smallest double above 558, so even
// one step over the limit sets the flag while 558 itself does not.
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

// The longitudinal shift is not among the inputs that refuse a sample, so the calculation runs.
// NaN times any coefficient, zero included, is NaN, which spoils all three moments, SigmaB and
// SigmaR; SigmaM depends on pressure alone and still raises its maximum.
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

// A refused sample leaves the stresses of the sample before it in place, so the return value is
// the only way to tell that they are old. No point is made even on request, no day record is
// added, and the result state drops from done to partial.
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
    // SigmaB is 0 for these inputs, so SigmaR equals SigmaM.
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
      {5, -10.0, -1},                               // negative SigmaM never becomes the maximum
      {6, 10.0, 6},   {7, 10.0, 6},                 // equal value: no move
      {8, 9.0, 6},    {9, 20.0, 9}, {10, kNaN, 9},  // refused sample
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
    // The pressure has to grow with every pass, 10, 20, 30, because a time text is stored only
    // when its maximum rises. The sample is fed by hand since runSample() supplies a text of its
    // own.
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

// Runs the steps through one calculator and compares the running number of points, so each step
// depends on the points made before it. Both lists must grow together, and a step without a point
// must leave the caller's point at the marker time -77.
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

// Any one of several conditions is enough for a point. The seconds are chosen around 1800 s after
// the point at 100: 1899 is 1799 s later and gives none, 1900 gives one, and the steps after it
// are measured from that new point.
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

// Against the sample just before it, the step at 102 moves by only 2.8 and would give no point;
// against the point at 100 it moves by 5.6. Slow drift therefore adds up until it is recorded.
TEST(NodePoints, ChangeIsMeasuredAgainstTheNewestPoint) {
  runPointSteps({
      {100, 10.0, false, true},
      {101, 11.0, false, false},  // 2.8
      {102, 12.0, false, true},   // 5.6 from the point at 100
      {103, 13.0, false, false},  // 2.8 from the point at 102
  });
}

// Second 0 comes after second 50 here, so it is neither the first sample nor late enough nor
// changed, and its point is due to the second alone. In the same way 86399 is just one second
// after the point at 86398.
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
  // Loop index 1, leg 2 and variant 0 of type 2 lead to slots 26, 34, 18 and 45, hence the values
  // below.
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
  // The numbered input fills the pipe's slots too, but a node's point leaves the pipe fields at
  // zero.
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
  EXPECT_EQ(calc.dayData.records[1].values, (std::vector<double>{calc.sigmaB, calc.sigmaM}));

  CStressData point;
  runSample(calc, input, 103, true, point);  // asked-for point: forced again
  // A forced record first writes out the sample that thinning held back, so one call adds two
  // records and the chart keeps the last value before the point.
  ASSERT_EQ(calc.dayData.records.size(), 4u);
  EXPECT_EQ(calc.dayData.records[2].time, 102);  // the skipped sample first
  EXPECT_EQ(calc.dayData.records[3].time, 103);
  EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcDone);
}

// --- clearing ----------------------------------------------------------------

TEST(NodeClear, ValuesKeepTheStressesAndDataDropsTheDay) {
  // A pressure of 600 is above the limit of 558, which gives clearValues() a set flag to reset.
  // The single sample also leaves one day point and one run point to clear or keep.
  CCalcStress calc = calculatorWithSigmaR(600.0);
  ASSERT_TRUE(calc.exceeded);
  calc.calcSigmaSectionSurfacing(fullTime(20), calctest::timeText(20));

  // Between samples only the inputs, the moments and the flag are reset. The stresses stay
  // readable until the next accepted sample, and the maxima and points until clearData() or
  // longer.
  calc.clearValues();
  EXPECT_FALSE(calc.exceeded);
  for (double input :
       {calc.pressure, calc.transverseDeflection, calc.longitudinalShift, calc.rotationAngle,
        calc.legTemperature, calc.legThermalMoment, calc.momentX, calc.momentY, calc.momentZ}) {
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
  // Sample times count up from 1, so an expected time of 4 means the maximum was set by the fourth
  // value.
  struct Step {
    double value;
    bool newMaximum;
    long expectedTime;
  };
  const Step steps[] = {
      {-1e300, true, 1}, {-1e300, false, 1}, {kNaN, false, 1}, {5.0, true, 4}, {4.0, false, 4}};
  CSigmaStress series;
  // The start is the lowest finite double and not 0 as for the node maxima, so a first value of
  // -1e300 counts as a maximum. Cladding stresses can be negative, and a start at 0 would hide
  // them.
  EXPECT_EQ(series.maxValue, -1.7976931348623157e308);
  EXPECT_EQ(series.maxTimeText, "нет данных");
  EXPECT_EQ(series.maxTime, -1);
  long time = 1;
  for (const Step& step : steps) {
    // Each sample has its own text, so the text kept tells which one set the
    // maximum.
    const std::string text = std::to_string(time);
    EXPECT_EQ(series.set_Value(step.value, time, text), step.newMaximum) << time;
    // sameBits is needed for the NaN step, as NaN does not equal itself. The latest value is
    // stored even when the maximum stays.
    EXPECT_TRUE(sameBits(series.value, step.value));
    EXPECT_EQ(series.maxTime, step.expectedTime);
    EXPECT_EQ(series.maxTimeText, std::to_string(step.expectedTime));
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
  // Small displacements replace the numbered ones in slots 0 to 23. This calculator reads slots 0,
  // 8 and 16, that is 0, 0.08 and 0.16.
  for (int i = 0; i < 24; ++i) input.valuesM[i] = 0.01 * i;
  CCalcStress calc = makeNode(1, 0, 1, 0, 2);
  ASSERT_TRUE(runSample(calc, input, 10));

  // From calc_stress_expected.py: the moments of type 1 node 2, the bending
  // factor of the node section, the thermal term at 100 degrees.
  EXPECT_TRUE(calc.calcSigmaSectionSurfacing(fullTime(10), "T10"));
  // A and B add up to about 845.79, and so do C and D: each pair adds and subtracts one bending
  // term around the same base of about 422.89. D is negative because its bending term is larger
  // than that base.
  EXPECT_EQ(calc.claddingA.value, 0x1.90f4eb2f3b2c5p+9);
  EXPECT_EQ(calc.claddingB.value, 0x1.5efe0c478ed4fp+5);
  EXPECT_EQ(calc.claddingC.value, 0x1.fcd84a983fea9p+9);
  EXPECT_EQ(calc.claddingD.value, -0x1.57cdfa922f43ap+7);
  EXPECT_EQ(calc.claddingC.maxTimeText, "T10");
  EXPECT_EQ(calc.claddingC.maxTime, fullTime(10));
  // The same values again are no new maximum.
  EXPECT_FALSE(calc.calcSigmaSectionSurfacing(fullTime(11), "T11"));
  EXPECT_EQ(calc.claddingA.maxTimeText, "T10");
}

TEST(NodeCladding, TemperatureOutOfTableLeavesNoThermalTerm) {
  CTirelInput input = zeroInput();
  // The table is asked with the reduced temperature, 500 - 20 = 480, which is also the number in
  // the messages. All four sides share this one temperature, so there are two messages in total.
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

// setData() alone leaves the moments NaN. The cladding values then become NaN as well, which
// cannot raise a maximum, so the call returns false and the placeholder text stays.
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
    // The remainders spread loops, variants and nodes over the list. Each calculator ends with two
    // day records, one from the point at 100 and one from the sample at 101, which every copy must
    // still hold.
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
  // Setting a state merges it with the one already there: not done on top of done gives partial,
  // which the assignment below carries over. The original still reads done, so its result object
  // is a separate one.
  copy.dayData.result->set_TypeTaskCalc(TypeTaskCalcNotDone);
  EXPECT_EQ(calcs[0].dayData.records.size(), 2u);
  EXPECT_EQ(calcs[0].dayPoints.size(), 1u);
  EXPECT_EQ(calcs[0].dayData.result->calcState, TypeTaskCalcDone);

  // Assignment replaces a calculator that already has data, a different path from copy
  // construction. The target must take over the state's value while keeping a result object of its
  // own.
  calcs[1] = copy;
  EXPECT_NE(calcs[1].dayData.result.get(), copy.dayData.result.get());
  EXPECT_EQ(calcs[1].dayData.result->calcState, TypeTaskCalcPartial);
  EXPECT_EQ(calcs[1].get_SigmaBName(), copy.get_SigmaBName());
  EXPECT_EQ(calcs[1].runPoints.size(), copy.runPoints.size());
}

}  // namespace
