#include "service/calc/section_constants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Relative difference below half a unit of the sixth significant digit.
void expectSixDigits(double value, double rounded, const char* what) {
  EXPECT_LT(std::fabs(value - rounded), 0.5e-5 * std::fabs(rounded)) << what << " = " << value;
}

TEST(SectionConstantsTest, ConstructionStoresGeometryWithoutDerivedValues) {
  const CConst4CalcStressB section(0.495, 0.07, 0.0);
  EXPECT_EQ(section.radius, 0.495);
  EXPECT_EQ(section.thickness, 0.07);
  EXPECT_EQ(section.cladding, 0.0);
  EXPECT_EQ(section.sectionModulus, 0.0);
  EXPECT_EQ(section.pressureFactor, 0.0);
  EXPECT_EQ(section.bendingFactor, 0.0);
  EXPECT_EQ(section.poisson, 0.3);
  EXPECT_EQ(section.elasticModulus, 175000.0);
  // 175000 / (1 - 0.3) in double precision is one bit above 250000.
  EXPECT_EQ(section.thermalFactor, 250000.00000000003);
  EXPECT_NE(section.thermalFactor, 250000.0);
}

TEST(SectionConstantsTest, DerivesConstantsBitExactly) {
  // Expected doubles from an independent model evaluating each formula in
  // its written order. The node pressure factor is one bit below what the
  // simplified ratio (R - S)^2 / (R^2 - r^2) gives.
  const struct {
    double R, S, h;
    double sectionModulus, pressureFactor, bendingFactor;
  } cases[] = {
      {0.495, 0.07, 0.0, 0x1.644c3c1aaf218p-5, 0x1.6701970e4f80ap+1, 0x1.3bd988ae4c89ep+4},
      {0.213, 0.04, 0.0, 0x1.18f1dc2eb783cp-8, 0x1.f03b6c8065de7p+0, 0x1.7aed4bce7cce0p+7},
      // With cladding the bore (R - S) and the base metal's inner radius differ.
      {0.495, 0.08, 0.01, 0x1.644c3c1aaf218p-5, 0x1.564f80cb8727ap+1, 0x1.3bd988ae4c89ep+4},
  };
  for (const auto& c : cases) {
    CConst4CalcStressB section(0.0, 0.0, 0.0);
    section.set_Data(c.R, c.S, c.h);
    EXPECT_EQ(section.radius, c.R);
    EXPECT_EQ(section.thickness, c.S);
    EXPECT_EQ(section.cladding, c.h);
    EXPECT_EQ(section.sectionModulus, c.sectionModulus) << "R " << c.R;
    EXPECT_EQ(section.pressureFactor, c.pressureFactor) << "R " << c.R;
    EXPECT_EQ(section.bendingFactor, c.bendingFactor) << "R " << c.R;
  }
}

TEST(SectionConstantsTest, MatchesTheRoundedFiguresOfTheCalculators) {
  CConst4CalcStressB node(0.0, 0.0, 0.0);
  node.set_Data(0.495, 0.07, 0.0);
  expectSixDigits(node.sectionModulus, 0.0434934, "node W");
  expectSixDigits(node.pressureFactor, 2.80474, "node pressure factor");
  expectSixDigits(node.bendingFactor, 19.7406, "node bending factor");

  CConst4CalcStressB pipe(0.0, 0.0, 0.0);
  pipe.set_Data(0.213, 0.04, 0.0);
  expectSixDigits(pipe.sectionModulus, 0.00428688, "pipe W");
  expectSixDigits(pipe.pressureFactor, 1.93841, "pipe pressure factor");
  expectSixDigits(pipe.bendingFactor, 189.463, "pipe bending factor");
}

// calc() alone, after construction, works from the stored geometry.
TEST(SectionConstantsTest, CalcUsesTheStoredGeometry) {
  CConst4CalcStressB section(0.213, 0.04, 0.0);
  section.calc();
  EXPECT_EQ(section.sectionModulus, 0x1.18f1dc2eb783cp-8);
  EXPECT_EQ(section.pressureFactor, 0x1.f03b6c8065de7p+0);
  EXPECT_EQ(section.bendingFactor, 0x1.7aed4bce7cce0p+7);
}

}  // namespace
