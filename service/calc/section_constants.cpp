/*
 * Turns the geometry of a pipe wall into the factors that convert bending moment and pressure to
 * stress; set_Data stores the geometry before calc reads it, and a geometry member changed
 * directly has no effect on the factors until calc runs again.
 */
#include "service/calc/section_constants.h"

namespace {

constexpr double kPoisson = 0.3;
constexpr double kElasticModulus = 175000.0;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kPi = 3.141592653589793;

}  // namespace

CConst4CalcStressB::CConst4CalcStressB(double R, double S, double h)
    : radius(R),
      thickness(S),
      cladding(h),
      sectionModulus(0.0),
      pressureFactor(0.0),
      bendingFactor(0.0),
      poisson(kPoisson),
      thermalFactor(kElasticModulus / (1.0 - kPoisson)),
      elasticModulus(kElasticModulus) {}

void CConst4CalcStressB::set_Data(double R, double S, double h) {
  radius = R;
  thickness = S;
  cladding = h;
  calc();
}

void CConst4CalcStressB::calc() {
  const double R = radius;
  // With R = 0.213, S = 0.04 and h = 0 this gives 0.173, and pressureFactor comes to about 1.938.
  const double innerRadius = R - (thickness - cladding);
  const double outerSquare = R * R;
  const double innerSquare = innerRadius * innerRadius;
  const double momentOfArea = (outerSquare * outerSquare - innerSquare * innerSquare) * kQuarterPi;
  bendingFactor = innerRadius / momentOfArea;
  sectionModulus = momentOfArea / R;
  // Written as the ratio of two areas, pi included on both sides: the
  // simplified ratio differs in the last bit.
  const double bore = R - thickness;
  pressureFactor = ((bore * bore) * kPi) / ((outerSquare - innerSquare) * kPi);
}
