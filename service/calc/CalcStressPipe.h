// Stress calculator of a node of the connecting pipe, tied to loop 4, leg 1.
//
// It is a node calculator with three more coefficient rows and four inputs
// of the connecting pipe (its mean temperature and thermal moment for the
// moments, two temperatures for the cladding stresses). Its moment formula
// scales the sum by 0.001 and adds the constant term last:
//   a = cT*td + cL*ls + (cA*angle)*1000 + (cTemp*legT)/144.84217031508
//       + (cTM*legM)*0.01
//   b = (cPT*pipeT)*0.01 + (cPTM*pipeM)*0.01 + (cLT*legT)*0.01
//   moment = ((b + a) + cConst) * 0.001
// A report point is made exactly when the caller asks for one.
#pragma once

#include "service/calc/CalcStress.h"

class CCalcStressPipe : public CCalcStress {
 public:
  CCalcStressPipe();
  CCalcStressPipe(const CCalcStressPipe&) = default;
  CCalcStressPipe& operator=(const CCalcStressPipe&) = default;
  ~CCalcStressPipe() override = default;

  bool isValid() const override;
  bool calcStress(int second, long time, const std::string& timeText, bool wantPoint,
                  CStressData& point) override;
  bool setData(const CTirelInput& input) override;
  void clearData() override;
  void clearValues() override;
  // Not called by the running service; see CCalcStress.
  bool calcSigmaSectionSurfacing(long time, const std::string& timeText) override;
  // Names and coefficient table of pipe node 1, 2 or 3; only the first call
  // counts. Another node leaves the calculator refusing every sample. It
  // hides the node calculator's five-argument init, which is not meant for
  // pipes.
  virtual void init(int variant, int node);
  // As CCalcStress's, for lists of exactly this class.
  static void takeInputsOfAll(std::span<CCalcStressPipe> calcs, const CTirelInput& input);
  static void calcStressOfAll(std::span<CCalcStressPipe> calcs, int second, long time,
                              const std::string& timeText, bool wantPoint, CStressData& point);

  Row coefLegTemperature = kNoRow;          // of the leg temperature times 0.01
  Row coefPipeTemperature = kNoRow;         // of the pipe's mean temperature times 0.01
  Row coefPipeThermalMoment = kNoRow;       // of the pipe's thermal moment times 0.01
  double pipeTemperature = kNoStressValue;  // mean of two sensors, less 20
  double pipeThermalMoment = kNoStressValue;
  double claddingTemperature1 = kNoStressValue;  // as measured, for claddingA/B
  double claddingTemperature2 = kNoStressValue;  // as measured, for claddingC/D

 private:
  // Hidden on purpose: the five-argument init is out of reach on a pipe.
  using CCalcStress::init;
  // calcStress once `valid` (the answer of isValid) is known; inlined into
  // the list loop, as computeNode.
  [[gnu::always_inline]] inline bool computePipe(bool valid, int second, long time,
                                                 const std::string& timeText, bool wantPoint,
                                                 CStressData& point);
};
