// The 44 stress calculators of the service and the work done on them per
// sample: input hand-over, computation, the result record and the day clear.
// The protocol writers live in stress_protocol.cpp, the point tables and the
// plot block in stress_point_tables.cpp.
//
// Calculator order, used by every loop over the calculators: nodeCalcs1
// front to back, then nodeCalcs2, then pipeCalcs. Only primary calculators
// (variant 0, task numbers 1 to 22) reach the result record and the
// protocols; the secondary ones (variant 1, task number 0) read the second
// sensor channel and are computed but never reported.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "common/queue_records.h"
#include "service/calc/CalcStress.h"
#include "service/calc/CalcStressPipe.h"
#include "service/calc/stress_data.h"
#include "service/calc/stress_report.h"
#include "service/reports/report_manager.h"
#include "service/tasks/retention.h"

class CStressValues {
 public:
  // Builds the calculator list with its task numbers and set-points, and
  // configures the report selection.
  void initTaskList();
  // Retention of every calculator (and of those initTaskList builds later).
  // Lean leaves the point tables and the plot block with the newest entry
  // of each calculator at most; the protocols and result records are the
  // same either way.
  void setRetention(PointRetention newRetention);
  PointRetention getRetention() const { return retention; }

  // Per sample, in this order: fillStressValues, computeStress, fillOutputData.
  // Clears every calculator's current values, then lets each read its inputs.
  void fillStressValues(const CTirelInput& input);
  // REQUIRES: the clock holds the time stamp of the sample being computed.
  void computeStress(CReportManager& clock, CStressData& data);
  // Overwrites every stress, exceeded and cladding slot; leaves `time` alone.
  // Does nothing when output is null.
  void fillOutputData(CTirelOutput* output) const;

  // Day clear: every calculator's maxima, points and day store; the next
  // protocol is empty until a sample has been computed again.
  void clearValues();
  // Per-sample clear of the calculators' inputs, moments and flags.
  void clearCurrentValues();

  // Protocols of the day; false and nothing written when the stream is null
  // or not open, or no sample was computed since the last day clear.
  bool WriteProtocolDataS(std::ofstream* stream) const;
  bool WriteProtocolDataSV(std::ofstream* stream) const;

  // Point tables and plot block (stress_point_tables.cpp): not called by the
  // running service, for offline tools that keep full retention.
  // Each starts with the same header
  // line; a stream that is not open takes no text. All return true.
  // The points collected by the report selection, by series name.
  bool WriteReportData(std::ofstream* stream);
  // Every calculator's day points.
  bool WritePlotDataCsv(std::ofstream* stream);
  // One file per calculator, folder + SigmaB name + ".csv", with its run
  // points; folder is used as given, so it must end with "/".
  bool WriteReportByParamData(const std::string& folder);
  // Writes the day store of every primary task that has calculated samples
  // into the plot stream, resets its calculation state and empties it; the
  // stores of the secondary calculators are only emptied. Without an open
  // stream nothing is written and nothing emptied.
  bool WritePlotData(std::ofstream* stream);

  bool isComputed() const { return computed; }
  const std::vector<CCalcStress>& getNodeCalcs1() const { return nodeCalcs1; }
  const std::vector<CCalcStress>& getNodeCalcs2() const { return nodeCalcs2; }
  const std::vector<CCalcStressPipe>& getPipeCalcs() const { return pipeCalcs; }

 private:
  // Calls fn(calculator) for every calculator in calculator order.
  template <typename Self, typename Fn>
  static void forEachCalculator(Self& self, Fn&& fn) {
    for (auto& calc : self.nodeCalcs1) fn(calc);
    for (auto& calc : self.nodeCalcs2) fn(calc);
    for (auto& calc : self.pipeCalcs) fn(calc);
  }
  template <typename Fn>
  void forEachPrimary(Fn&& fn) const {
    forEachCalculator(*this, [&](const CCalcStress& calc) {
      if (calc.variant == 0) fn(calc);
    });
  }

  CStressReport report;
  std::vector<CCalcStress> nodeCalcs1;
  std::vector<CCalcStress> nodeCalcs2;
  std::vector<CCalcStressPipe> pipeCalcs;
  bool computed = false;
  PointRetention retention = PointRetention::Full;
  std::string timeText;  // the sample's report time, its buffer kept from sample to sample
};
