#include "service/calc/CalcStressPipe.h"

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
using calctest::makePipe;
using calctest::numberedInput;
using calctest::runSample;
using calctest::sameBits;
using calctest::zeroInput;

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
  CConst4CalcStressB pipeSection(0, 0, 0);
  pipeSection.set_Data(0.213, 0.04, 0);
  EXPECT_TRUE(sameBits(calc.section.sectionModulus, pipeSection.sectionModulus));
  EXPECT_TRUE(sameBits(calc.section.bendingFactor, pipeSection.bendingFactor));
}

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

TEST(PipeInit, CoefficientTables) {
  using Row = CCalcStress::Row;
  struct Case {
    int node;
    Row constant, longitudinal, transverse, angle, temperature, moment, legTemperature,
        pipeTemperature, pipeMoment;
  };
  const Case cases[] = {
      {1, {-62.0, 0, 0}, {-1.28, 0, 0}, {-1.47, 0.38, 0.51}, {-1.8, 0, 0}, {0, 7.9, 0},
       {0, 0, 0}, {-33.9, 0, 24.9}, {26.4, 7.2, 18.2}, {-291.2, -153.94, -11.1}},
      {2, {0, 0, 0}, {0, 0, 0}, {-2.0, 13.68, -0.46}, {-2.0, 5.2, 0}, {0, 0, 10.19}, {0, 0, 0},
       {-37.22, 23.47, 0}, {-21.33, 161.77, -9.3}, {-148.8, -24.2, 58.48}},
      {3, {0, 0, 0.1}, {0, 0, 0}, {-0.016, 0, 0}, {0.08, 0, 0}, {0, 13.37, 0}, {0, 0, 0},
       {0, 0, 0}, {0, 27.54, 81.53}, {183.76, -21.09, -169.76}},
  };
  for (const Case& c : cases) {
    for (int variant : {0, 1}) {
      const CCalcStressPipe calc = makePipe(variant, c.node);
      SCOPED_TRACE(calc.get_SigmaBName());
      EXPECT_TRUE(calc.initialized);
      EXPECT_EQ(calc.coefConst, c.constant);
      EXPECT_EQ(calc.coefLongitudinal, c.longitudinal);
      EXPECT_EQ(calc.coefTransverse, c.transverse);
      EXPECT_EQ(calc.coefAngle, c.angle);
      EXPECT_EQ(calc.coefTemperature, c.temperature);
      EXPECT_EQ(calc.coefThermalMoment, c.moment);
      EXPECT_EQ(calc.coefLegTemperature, c.legTemperature);
      EXPECT_EQ(calc.coefPipeTemperature, c.pipeTemperature);
      EXPECT_EQ(calc.coefPipeThermalMoment, c.pipeMoment);
      EXPECT_EQ(calc.sigmaMOffset, 0.0);
      EXPECT_TRUE(std::isnan(calc.coefTemperatureLinear[0]));
    }
  }
}

TEST(PipeInit, UnknownNodeAndSecondInit) {
  CCalcStressPipe unknown = makePipe(0, 4);
  EXPECT_FALSE(unknown.initialized);
  EXPECT_FALSE(unknown.setData(zeroInput()));
  EXPECT_FALSE(runSample(unknown, zeroInput(), 10));
  EXPECT_EQ(unknown.dayData.result->calcState, TypeTaskCalcNotDone);

  CCalcStressPipe calc = makePipe(0, 1);
  calc.init(1, 2);
  EXPECT_EQ(calc.variant, 0);
  EXPECT_EQ(calc.get_SigmaBName(), "10JEF10SB901");
  EXPECT_EQ(calc.coefConst[0], -62.0);
}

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
  CTirelInput mean = zeroInput();
  mean.valuesT[8] = 20.0;
  mean.valuesT[9] = 40.0;
  CCalcStressPipe calc = makePipe(0, 1);
  calc.setData(mean);
  EXPECT_EQ(calc.pipeTemperature, 10.0);
}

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

// The moment of the text: two partial sums, the constant last, scaled.
double writtenPipeMoment(const CCalcStressPipe& c, int i) {
  double a = c.coefTransverse[i] * c.transverseDeflection +
             c.coefLongitudinal[i] * c.longitudinalShift;
  a = a + (c.coefAngle[i] * c.rotationAngle) * 1000;
  a = a + (c.coefTemperature[i] * c.legTemperature) / 144.84217031508;
  a = a + (c.coefThermalMoment[i] * c.legThermalMoment) * 0.01;
  double b = (c.coefPipeTemperature[i] * c.pipeTemperature) * 0.01 +
             (c.coefPipeThermalMoment[i] * c.pipeThermalMoment) * 0.01;
  b = b + (c.coefLegTemperature[i] * c.legTemperature) * 0.01;
  return ((b + a) + c.coefConst[i]) * 0.001;
}

TEST(PipeStress, MomentsAndStressesOfEveryNodeBitForBit) {
  CTirelInput input = zeroInput();
  input.valuesM[7] = 3.7;      // transverse, variant 1
  input.valuesM[15] = -1.9;    // longitudinal
  input.valuesM[23] = 0.0021;  // angle
  input.valuesM[43] = 287.4;   // leg temperature
  input.valuesM[48] = 160.3;
  input.valuesT[3] = 41.7;     // leg thermal moment
  input.valuesT[8] = 251.3;
  input.valuesT[9] = 262.9;
  input.valuesT[10] = -13.3;
  for (int node : {1, 2, 3}) {
    CCalcStressPipe calc = makePipe(1, node);
    ASSERT_TRUE(runSample(calc, input, 100));
    SCOPED_TRACE(node);
    const double imx = writtenPipeMoment(calc, 0);
    const double imy = writtenPipeMoment(calc, 1);
    const double imz = writtenPipeMoment(calc, 2);
    EXPECT_TRUE(sameBits(calc.momentX, imx));
    EXPECT_TRUE(sameBits(calc.momentY, imy));
    EXPECT_TRUE(sameBits(calc.momentZ, imz));
    const double sigmaB = std::sqrt((imx * imx + imy * imy) + imz * imz) / calc.sectionModulus;
    const double sigmaM = calc.pressureFactor * 160.3 + 0.0;
    EXPECT_TRUE(sameBits(calc.sigmaB, sigmaB));
    EXPECT_TRUE(sameBits(calc.sigmaRange, sigmaB + sigmaM));
    EXPECT_EQ(calc.exceeded, sigmaB + sigmaM > 558.0);
    EXPECT_EQ(calc.secMaxSigmaRange, calc.sigmaRange > 0 ? 100 : -1);
  }
}

TEST(PipePoints, OnlyWhenAskedFor) {
  CCalcStressPipe calc = makePipe(0, 2);
  CTirelInput input = zeroInput();
  input.valuesT[9] = 60.0;   // mean temperature 20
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
  auto thermal = [&](double t) {
    return (interpolateESurface(t) * (interpolateAlpha(t) - interpolateAlphaSurface(t))) /
           (1 - calc.section.poisson);
  };
  const double f = calc.section.bendingFactor;
  EXPECT_TRUE(calc.calcSigmaSectionSurfacing(fullTime(10), "T10"));
  EXPECT_TRUE(sameBits(calc.claddingA.value, (calc.momentX * f + calc.sigmaM) - thermal(100.0)));
  EXPECT_TRUE(sameBits(calc.claddingB.value, (calc.sigmaM - calc.momentX * f) - thermal(100.0)));
  EXPECT_TRUE(sameBits(calc.claddingC.value, (calc.momentY * f + calc.sigmaM) - thermal(300.0)));
  EXPECT_TRUE(sameBits(calc.claddingD.value, (calc.sigmaM - calc.momentY * f) - thermal(300.0)));
  EXPECT_EQ(calc.claddingB.maxTime, fullTime(10));
  EXPECT_FALSE(calc.calcSigmaSectionSurfacing(fullTime(11), "T11"));
}

TEST(PipeCladding, TemperatureOutOfTableLeavesNoThermalTerm) {
  CTirelInput input = zeroInput();
  input.valuesM[48] = 150.0;
  input.valuesT[11] = 400.5;
  input.valuesT[12] = -0.5;
  CCalcStressPipe calc = makePipe(0, 1);
  ASSERT_TRUE(runSample(calc, input, 10));
  testing::internal::CaptureStdout();
  calc.calcSigmaSectionSurfacing(fullTime(10), "T10");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Invalid temperature (400.5)\nInvalid temperature (400.5)\n"
            "Invalid temperature (400.5)\nInvalid temperature (-0.5)\n"
            "Invalid temperature (-0.5)\nInvalid temperature (-0.5)\n");
  const double f = calc.section.bendingFactor;
  EXPECT_EQ(calc.claddingA.value, calc.momentX * f + calc.sigmaM);
  EXPECT_EQ(calc.claddingD.value, calc.sigmaM - calc.momentY * f);
}

TEST(PipeCopy, ListOfPipesCopiesEveryMember) {
  std::vector<CCalcStressPipe> pipes;
  for (int i = 0; i < 8; ++i) {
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
  EXPECT_NE(copy.dayData.result.get(), pipes[3].dayData.result.get());
}

}  // namespace
