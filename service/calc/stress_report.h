// Library only, not on the per-sample path (README); kept for picking series at set times.
//
// Selection of report points by SigmaB series name and by report time.
//
// init() configures seven series names (loop 2 and the connecting pipe) and
// three report times, and switches the selection on. The time test answers
// no for every time, so in the running service no point is ever selected
// and the lists stay empty; the configuration is kept all the same.
//
// Calling order: init() once; per sample isNeedTime(), and per calculator
// isNeedParam() with its SigmaB series name, then addData() when both said
// yes and the calculator made its point. The stress values (stress_values.h)
// ask neither question per sample: with no time ever wanted, no answer would
// change what they do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/calc/stress_data.h"

class CStressReport {
 public:
  using CPointList = std::vector<CStressData>;
  using CParamPoints = std::map<std::string, CPointList, std::less<>>;

  // Adds the seven names (existing entries stay as they are), appends the
  // three report times (again on every call) and switches the selection on.
  void init();

  // Whether a sample of this time is wanted: never.
  bool isNeedTime(const std::int64_t& /*time*/) const { return false; }
  // True iff the selection is on and name is one of its series.
  bool isNeedParam(const std::string& name) const;
  // Appends a copy of point to the list of name and returns the list's new
  // length; returns 0 and stores nothing when the selection is off, the
  // point's time is not wanted or name is not selected.
  std::uint32_t addData(const std::string& name, const CStressData& point);
  // Sets and returns whether every series holds exactly one point per
  // report time (true for a report without series only if it has no times).
  bool checkAllCalc();
  // Empties every list; names, times and flags stay.
  void clear();

  const CParamPoints& get_ParamPoints() const { return paramPoints; }
  const std::vector<std::int64_t>& get_ReportTimes() const { return reportTimes; }
  bool get_Enabled() const { return enabled; }
  bool get_AllCalculated() const { return allCalculated; }

 private:
  CParamPoints paramPoints;
  bool enabled = false;
  bool allCalculated = false;
  std::vector<std::int64_t> reportTimes;  // seconds since the epoch, in configuration order
};
