// One report point of a stress calculator: the time of a sample with its
// stresses, moments and inputs, as the calculator held them when the point
// was made. A NaN value means "no value"; a time or second of -1 means
// the point is empty.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

class CStressData {
 public:
  CStressData() = default;
  CStressData(const CStressData&) = default;
  CStressData& operator=(const CStressData&) = default;
  virtual ~CStressData() = default;

  // Back to the empty point of the default constructor.
  void clear() { *this = CStressData(); }

  // The change test of the calculators' point rule: true iff SigmaB has
  // moved from this point by more than deltaB, or else SigmaM by more than
  // deltaM. Both comparisons are strict and a NaN on either side makes its
  // comparison false.
  bool isNeed2Add(double newSigmaB, double newSigmaM, double deltaB, double deltaM) const {
    return std::fabs(sigmaB - newSigmaB) > deltaB || std::fabs(sigmaM - newSigmaM) > deltaM;
  }

  static constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

  std::int64_t time = -1;    // seconds since the epoch
  std::int32_t second = -1;  // second of the local day, 0..86399
  double sigmaB = kNoValue;
  double sigmaM = kNoValue;
  double momentX = kNoValue;  // IMX
  double momentY = kNoValue;  // IMY
  double momentZ = kNoValue;  // IMZ
  double pressure = kNoValue;
  double transverseDeflection = kNoValue;
  double longitudinalShift = kNoValue;
  double rotationAngle = kNoValue;
  double legTemperature = kNoValue;  // less 20
  double legThermalMoment = kNoValue;
  double pipeTemperature = kNoValue;    // connecting pipe's mean, less 20; 0 for nodes
  double pipeThermalMoment = kNoValue;  // 0 for nodes
};
