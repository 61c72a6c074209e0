// The protocol a day must end with, derived from the result records alone.
//
// Every primary calculator's SigmaB and SigmaR reach the result record on
// every sample, so the day's maxima (raised only by a strictly larger value,
// from 0 and "нет данных") and the deviation list (the calculators exceeded
// on the last sample) follow from the records of the day. The protocol
// writes each maximum with 6 significant digits; so is it compared.
#pragma once

#include <string>
#include <vector>

#include "common/queue_records.h"

namespace fuzzing {

class CDayMaxima {
 public:
  // Forgets the day, as the module does at a day change.
  void startDay();
  // One sample's result, with the clock's report time text of its sample.
  void add(const CTirelOutput& result, const std::string& timeText);
  // Why the last protocol in `report` disagrees with the day; empty when it
  // agrees. Mode S only.
  std::string compareWithLastProtocol(const std::string& report) const;

 private:
  struct CMaximum {
    double value = 0.0;
    std::string timeText = "нет данных";
  };
  static constexpr int kPrimaries = kNodes1Count + kNodes2Count + kPipeNodesCount;
  CMaximum sigmaB_[kPrimaries];
  CMaximum sigmaR_[kPrimaries];
  bool exceeded_[kPrimaries] = {};
};

}  // namespace fuzzing
