// Section constants of a thick-walled circular pipe at a monitored node,
// and the material constants of the cladding calculation.
//
// From the outer radius R, the wall thickness S (cladding included) and the
// cladding thickness h, calc() derives, with r = R - (S - h) the inner
// radius of the base metal and I the second moment of area of the
// base-metal ring between r and R:
//   sectionModulus  W = I / R           bending moment -> SigmaB
//   pressureFactor  (R - S)^2 / (R^2 - r^2)  pressure -> SigmaM
//   bendingFactor   r / I               bending moment -> stress at the
//                                       inner surface of the base metal
// Every product and quotient is evaluated in a fixed order, because the
// results are compared bit for bit with an independent model.
//
// calc() does not check its inputs: a wall no thicker than the cladding
// (R == r) yields infinities or NaN. The calculators use fixed geometry
// where that cannot happen.
#pragma once

class CConst4CalcStressB {
 public:
  // Stores the geometry only; the derived members stay 0 until calc() or
  // set_Data() runs.
  CConst4CalcStressB(double R, double S, double h);
  CConst4CalcStressB(const CConst4CalcStressB&) = default;
  CConst4CalcStressB& operator=(const CConst4CalcStressB&) = default;
  virtual ~CConst4CalcStressB() = default;

  // Stores the geometry, then recomputes the derived members.
  void set_Data(double R, double S, double h);
  // Recomputes sectionModulus, pressureFactor and bendingFactor.
  void calc();

  double radius;          // R, outer radius
  double thickness;       // S, wall thickness including the cladding
  double cladding;        // h, thickness of the cladding layer
  double sectionModulus;  // I / R
  double pressureFactor;  // bore area over the base-metal ring area
  double bendingFactor;   // r / I
  double poisson;         // Poisson ratio, 0.3
  double thermalFactor;   // E / (1 - poisson) = 250000.00000000003
  double elasticModulus;  // E, 175000.0
};
