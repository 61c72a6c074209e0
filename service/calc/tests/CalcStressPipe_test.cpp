/*
 * Checks the connecting pipe's calculator, built by makePipe and fed one CTirelInput per sample,
 * from its identity and inputs to stresses, points, day records and cladding values. A sample goes
 * through runSample, or by hand through setData and then calcStress. calcSigmaSectionSurfacing
 * works on the moments and SigmaM that calcStress left behind, so it has to come after it. Tests
 * start from zeroInput, whose temperatures reduce to zero, or from numberedInput, where slot i
 * reads 1000 + i in valuesM and 2000 + i in valuesT, and then overwrite single slots.
 */
#include "service/calc/CalcStressPipe.h"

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
using calctest::makePipe;
using calctest::numberedInput;
using calctest::runSample;
using calctest::sameBits;
using calctest::zeroInput;

// Loop indices start at zero, so 3 is loop 4. Type, loop, leg and section constants are fixed by
// construction, while variant and node stay -1 until init(); until then setData() refuses every
// sample.
TEST(PipeInit, ConstructedPipeIsLoopFourLegOne) {
  CCalcStressPipe calc;
  EXPECT_EQ(calc.calcType, CalcStressPipe);
  EXPECT_EQ(calc.loop, 3);
  EXPECT_EQ(calc.leg, ThreadPipeline1);
  EXPECT_EQ(calc.variant, -1);
  EXPECT_EQ(calc.get_NodeNo(), -1);
  EXPECT_FALSE(calc.initialized);
  EXPECT_FALSE(calc.setData(zeroInput()));
  EXPECT_FALSE(calc.isValid());
  // R 0.213, S 0.04, h 0 (calc_stress_expected.py, as in section_constants_test).
  EXPECT_TRUE(sameBits(calc.section.sectionModulus, 0x1.18f1dc2eb783cp-8));
  EXPECT_TRUE(sameBits(calc.section.pressureFactor, 0x1.f03b6c8065de7p+0));
  EXPECT_TRUE(sameBits(calc.section.bendingFactor, 0x1.7aed4bce7cce0p+7));
}

// The last two digits of a name are variant and node: variant 1 with node 4 gives 10JEF10SM914 and
// YA41SV14. Names are set even for node 4, which has no coefficients.
TEST(PipeInit, SeriesNames) {
  struct Case {
    int variant, node;
    const char *m, *b, *r, *cladding;
  };
  const Case cases[] = {
      {0, 2, "10JEF10SM902", "10JEF10SB902", "10JEF10SR902", "YA41SV02"},
      {1, 2, "10JEF10SM912", "10JEF10SB912", "10JEF10SR912", "YA41SV12"},
      {0, 1, "10JEF10SM901", "10JEF10SB901", "10JEF10SR901", "YA41SV01"},
      {1, 4, "10JEF10SM914", "10JEF10SB914", "10JEF10SR914", "YA41SV14"},
  };
  for (const Case& c : cases) {
    const CCalcStressPipe calc = makePipe(c.variant, c.node);
    const std::string base = c.cladding;
    EXPECT_EQ(calc.get_SigmaMName(), c.m);
    EXPECT_EQ(calc.get_SigmaBName(), c.b);
    EXPECT_EQ(calc.get_SigmaRangeName(), c.r);
    EXPECT_EQ(calc.claddingA.name, base + "A");
    EXPECT_EQ(calc.claddingD.name, base + "D");
  }
}

TEST(PipeInit, UnknownNodeAndSecondInit) {
  CCalcStressPipe unknown = makePipe(0, 4);
  EXPECT_FALSE(unknown.initialized);
  EXPECT_FALSE(unknown.setData(zeroInput()));
  EXPECT_FALSE(runSample(unknown, zeroInput(), 10));
  EXPECT_EQ(unknown.dayData.result->calcState, TypeTaskCalcNotDone);

  // The node calculator's temperature-linear row is not the pipe's.
  EXPECT_TRUE(std::isnan(makePipe(0, 2).coefTemperatureLinear[0]));

  // The first successful init() fixes the calculator. The second call is ignored as a whole, so
  // variant, names and the node 1 constant of -62 cannot end up mixed with those of node 2.
  CCalcStressPipe calc = makePipe(0, 1);
  calc.init(1, 2);
  EXPECT_EQ(calc.variant, 0);
  EXPECT_EQ(calc.get_SigmaBName(), "10JEF10SB901");
  EXPECT_EQ(calc.coefConst[0], -62.0);
}

// The variant is added to the base slots 6, 14 and 22, so variant 1 reads 1007, 1015 and 1023.
// Leg, pressure and pipe inputs have one slot for both variants.
TEST(PipeSetData, ReadsLoopFourAndTheConnectingPipe) {
  const CTirelInput input = numberedInput();
  for (int variant : {0, 1}) {
    CCalcStressPipe calc = makePipe(variant, 2);
    ASSERT_TRUE(calc.setData(input));
    EXPECT_EQ(calc.transverseDeflection, 1006 + variant);
    EXPECT_EQ(calc.longitudinalShift, 1014 + variant);
    EXPECT_EQ(calc.rotationAngle, 1022 + variant);
    EXPECT_EQ(calc.legTemperature, 1043 - 20.0);
    EXPECT_EQ(calc.legThermalMoment, 2003);
    EXPECT_EQ(calc.pipeTemperature, (2009.0 + 2008.0) * 0.5 - 20);
    EXPECT_EQ(calc.pipeThermalMoment, 2010);
    EXPECT_EQ(calc.pressure, 1048);
    EXPECT_EQ(calc.claddingTemperature1, 2011);
    EXPECT_EQ(calc.claddingTemperature2, 2012);
  }
  // Two different readings tell the mean from either reading alone: (20 + 40) / 2 - 20 is 10,
  // whereas the first alone would give 0 and the second 20.
  CTirelInput mean = zeroInput();
  mean.valuesT[8] = 20.0;
  mean.valuesT[9] = 40.0;
  CCalcStressPipe calc = makePipe(0, 1);
  calc.setData(mean);
  EXPECT_EQ(calc.pipeTemperature, 10.0);
}

// calcStress() returns the same verdict as isValid(). A NaN in the longitudinal shift or in a
// cladding temperature does not refuse the sample, because the stresses can be attempted without a
// check on them.
TEST(PipeValidity, PipeInputsAreTestedToo) {
  struct Case {
    bool inT;
    int slot;
    bool valid;
  };
  const Case cases[] = {
      {true, 8, false},  {true, 9, false},   {true, 10, false},  // mean temperature, moment
      {false, 6, false}, {false, 48, false},                     // base inputs
      {false, 14, true},                                         // displacement is not tested
      {true, 11, true},  {true, 12, true},                       // cladding temperatures
  };
  for (const Case& c : cases) {
    CTirelInput input = zeroInput();
    (c.inT ? input.valuesT : input.valuesM)[c.slot] = kNaN;
    CCalcStressPipe calc = makePipe(0, 1);
    calc.setData(input);
    EXPECT_EQ(calc.isValid(), c.valid) << c.slot;
    CStressData point;
    EXPECT_EQ(calc.calcStress(10, fullTime(10), "T", false, point), c.valid);
  }
}

TEST(PipeStress, NodeOneWithZeroInputs) {
  CCalcStressPipe calc = makePipe(0, 1);
  ASSERT_TRUE(runSample(calc, zeroInput(), 10));
  // Only the constant term survives zero inputs: -62 * 0.001 is -0.062, and its magnitude over a
  // section modulus of about 0.004287 gives the 14.463 below.
  const double imx = -62.0 * 0.001;
  EXPECT_TRUE(sameBits(calc.momentX, imx));
  EXPECT_EQ(calc.momentY, 0.0);
  EXPECT_EQ(calc.momentZ, 0.0);
  EXPECT_TRUE(sameBits(calc.sigmaB, std::sqrt(imx * imx) / calc.sectionModulus));
  EXPECT_NEAR(calc.sigmaB, 14.463, 5e-4);
  EXPECT_EQ(calc.sigmaM, 0.0);
  EXPECT_TRUE(sameBits(calc.sigmaRange, calc.sigmaB + 0.0));
  EXPECT_FALSE(calc.exceeded);
}

TEST(PipeStress, MomentsAndStressesOfEveryNodeBitForBit) {
  // Both variants' slots hold the same values: the table does not depend on
  // the variant.
  CTirelInput input = zeroInput();
  // Slots 6 and 7 are loop 4's two variants; an offset of 8 reaches their longitudinal shifts and
  // one of 16 their angles.
  for (int slot : {6, 7}) {
    input.valuesM[slot] = 3.7;          // transverse
    input.valuesM[8 + slot] = -1.9;     // longitudinal
    input.valuesM[16 + slot] = 0.0021;  // angle
  }
  // The formula sees reduced temperatures: 287.4 - 20 = 267.4 for the leg, and (251.3 + 262.9) / 2
  // - 20 = 237.1 for the pipe.
  input.valuesM[43] = 287.4;  // leg temperature
  input.valuesM[48] = 160.3;
  input.valuesT[3] = 41.7;  // leg thermal moment
  input.valuesT[8] = 251.3;
  input.valuesT[9] = 262.9;
  input.valuesT[10] = -13.3;
  // Expected doubles from calc_stress_expected.py, a model written from the
  // pipe's coefficient tables and its moment formula (two partial sums, the
  // constant last, scaled by 0.001), and SigmaB, SigmaM, SigmaR.
  struct Case {
    int node;
    calctest::Results results;
  };
  // A row holds the moments X, Y and Z, then SigmaB, SigmaM and SigmaR. SigmaM is equal in all
  // rows because it comes from pressure and section alone, about 1.938 * 160.3 = 310.7; the node
  // changes only the bending part.
  const Case cases[] = {
      {1,
       {-0x1.dc0cdbb0955e7p-5, 0x1.b690ad8a70530p-5, 0x1.cf3ff40bd5f72p-4, 0x1.0176c8217aa3fp+5,
        0x1.36ba0270cc967p+8, 0x1.56e8db74fbeafp+8}},
      {2,
       {-0x1.22a1592b955a1p-3, 0x1.05aaf93d6e1fap-1, -0x1.a0bd75653fc25p-7, 0x1.ef0dca9be6f9ap+6,
        0x1.36ba0270cc967p+8, 0x1.b27d7517c654ep+8}},
      {3,
       {-0x1.8ea4c8f7ab1cdp-6, 0x1.7c0c709c022fap-4, 0x1.ba56b746d3a41p-3, 0x1.b906ac0d2d731p+5,
        0x1.36ba0270cc967p+8, 0x1.6ddad7f27244dp+8}},
  };
  for (const Case& c : cases) {
    for (int variant : {0, 1}) {
      CCalcStressPipe calc = makePipe(variant, c.node);
      ASSERT_TRUE(runSample(calc, input, 100));
      SCOPED_TRACE(calc.get_SigmaBName());
      calctest::expectResults(calc, c.results);
      EXPECT_EQ(calc.secMaxSigmaRange, 100);
    }
  }
}

// The pipe makes no point on its own account. The first sample, seconds 0 and 86399 and a gap of
// more than 1800 s, each of which gives a node calculator a point, leave both lists empty here and
// the caller's point at its marker time of -77.
TEST(PipePoints, OnlyWhenAskedFor) {
  CCalcStressPipe calc = makePipe(0, 2);
  CTirelInput input = zeroInput();
  input.valuesT[9] = 60.0;  // mean temperature 20
  input.valuesT[10] = 7.5;
  CStressData point;
  point.time = -77;
  for (int second : {0, 100, 101, 102, 5000, 86399}) {
    ASSERT_TRUE(runSample(calc, input, second, false, point));
  }
  EXPECT_TRUE(calc.dayPoints.empty());
  EXPECT_TRUE(calc.runPoints.empty());
  EXPECT_EQ(point.time, -77);

  ASSERT_TRUE(runSample(calc, input, 86399, true, point));
  ASSERT_EQ(calc.dayPoints.size(), 1u);
  ASSERT_EQ(calc.runPoints.size(), 1u);
  EXPECT_EQ(point.time, fullTime(86399));
  EXPECT_EQ(point.second, 86399);
  EXPECT_EQ(point.sigmaB, calc.sigmaB);
  EXPECT_EQ(point.momentX, calc.momentX);
  EXPECT_EQ(point.legTemperature, 0.0);
  EXPECT_EQ(point.pipeTemperature, 20.0);
  EXPECT_EQ(point.pipeThermalMoment, 7.5);
  EXPECT_EQ(calc.dayPoints[0].pipeThermalMoment, 7.5);
}

// Second 100 is kept as the first sample and 101 as the end of the forced stretch; 102 and 103
// repeat the same values and are thinned out.
TEST(PipePoints, DayStoreIsOfferedUnforcedSamples) {
  CCalcStressPipe calc = makePipe(0, 1);
  for (int second : {100, 101, 102, 103}) runSample(calc, zeroInput(), second);
  // The first sample of a store and the one ending its forced stretch.
  ASSERT_EQ(calc.dayData.records.size(), 2u);
  EXPECT_EQ(calc.dayData.records[1].time, 101);
  EXPECT_EQ(calc.dayData.records[1].values, (std::vector<double>{calc.sigmaB, calc.sigmaM}));
  EXPECT_EQ(calc.dayData.result->calcState, TypeTaskCalcDone);
}

TEST(PipeClear, PipeInputsAreClearedWithTheBase) {
  CCalcStressPipe calc = makePipe(0, 1);
  ASSERT_TRUE(runSample(calc, zeroInput(), 10));
  calc.clearValues();
  EXPECT_TRUE(std::isnan(calc.pipeTemperature));
  EXPECT_TRUE(std::isnan(calc.pipeThermalMoment));
  EXPECT_TRUE(std::isnan(calc.pressure));
  EXPECT_FALSE(std::isnan(calc.sigmaB));

  // The inputs are filled again so that their NaN further down is the work of clearData() and not
  // a leftover of clearValues().
  calc.setData(zeroInput());
  calc.clearData();
  EXPECT_TRUE(std::isnan(calc.pipeTemperature));
  EXPECT_TRUE(std::isnan(calc.pipeThermalMoment));
  EXPECT_TRUE(std::isnan(calc.sigmaB));
  EXPECT_EQ(calc.maxSigmaB, 0.0);
  EXPECT_TRUE(calc.dayData.records.empty());
  EXPECT_TRUE(calc.initialized);
}

TEST(PipeCladding, ModulusOfTheCladdingPerTemperature) {
  CTirelInput input = zeroInput();
  input.valuesM[48] = 150.0;
  input.valuesM[6] = 2.0;
  input.valuesT[11] = 100.0;
  input.valuesT[12] = 300.0;
  CCalcStressPipe calc = makePipe(0, 2);
  ASSERT_TRUE(runSample(calc, input, 10));
  // From calc_stress_expected.py: the moments of pipe node 2, the bending
  // factor of the pipe section, the cladding's thermal stress at 100 degrees
  // for A and B and at 300 degrees for C and D.
  EXPECT_TRUE(calc.calcSigmaSectionSurfacing(fullTime(10), "T10"));
  // A and B average about 291.71, C and D about 291.51. Bending cancels within each pair and
  // SigmaM is common to both, so the gap of 0.2 is the difference between the thermal terms at 100
  // and 300 degrees.
  EXPECT_EQ(calc.claddingA.value, 0x1.22f3bb5384e41p+8);
  EXPECT_EQ(calc.claddingB.value, 0x1.2477c0bfdd743p+8);
  EXPECT_EQ(calc.claddingC.value, 0x1.28b157d9cf2fdp+8);
  EXPECT_EQ(calc.claddingD.value, 0x1.1e53473c672cbp+8);
  EXPECT_EQ(calc.claddingB.maxTime, fullTime(10));
  // The result tells whether a maximum rose; equal values at a later time do not count.
  EXPECT_FALSE(calc.calcSigmaSectionSurfacing(fullTime(11), "T11"));
}

TEST(PipeCladding, TemperatureOutOfTableLeavesNoThermalTerm) {
  CTirelInput input = zeroInput();
  input.valuesM[48] = 150.0;
  input.valuesT[11] = 400.5;
  input.valuesT[12] = -0.5;
  CCalcStressPipe calc = makePipe(0, 1);
  ASSERT_TRUE(runSample(calc, input, 10));
  // Capturing starts after runSample(), so the text compared is that of the cladding call alone.
  // Each refused temperature is reported three times, the one for A and B before the one for C and
  // D.
  testing::internal::CaptureStdout();
  calc.calcSigmaSectionSurfacing(fullTime(10), "T10");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Invalid temperature (400.5)\nInvalid temperature (400.5)\n"
            "Invalid temperature (400.5)\nInvalid temperature (-0.5)\n"
            "Invalid temperature (-0.5)\nInvalid temperature (-0.5)\n");
  // With the thermal term left out, a side is SigmaM plus or minus one bending term. The
  // comparison is exact, so regrouping these expressions could change the last bit and fail the
  // test.
  const double f = calc.section.bendingFactor;
  EXPECT_EQ(calc.claddingA.value, calc.momentX * f + calc.sigmaM);
  EXPECT_EQ(calc.claddingD.value, calc.sigmaM - calc.momentY * f);
}

TEST(PipeCopy, ListOfPipesCopiesEveryMember) {
  std::vector<CCalcStressPipe> pipes;
  for (int i = 0; i < 8; ++i) {
    // Even indices give node 1 and odd ones node 2, so neighbours in the list differ in their
    // coefficients and a mixed-up copy shows as 7.2 in place of 161.77 or the reverse.
    CCalcStressPipe calc = makePipe(i % 2, 1 + i % 2);
    CStressData point;
    runSample(calc, zeroInput(), 100, true, point);
    pipes.push_back(calc);
  }
  for (const CCalcStressPipe& calc : pipes) {
    EXPECT_EQ(calc.calcType, CalcStressPipe);
    EXPECT_EQ(calc.dayPoints.size(), 1u);
    EXPECT_EQ(calc.coefPipeTemperature[1], calc.nodeNo == 1 ? 7.2 : 161.77);
    EXPECT_EQ(calc.pipeTemperature, 0.0);
  }
  CCalcStressPipe copy = pipes[3];
  copy.clearData();
  EXPECT_EQ(pipes[3].dayPoints.size(), 1u);
  // Every copy needs a result object of its own; with a shared one, a state set through one
  // calculator would appear in the other.
  EXPECT_NE(copy.dayData.result.get(), pipes[3].dayData.result.get());
}

}  // namespace
