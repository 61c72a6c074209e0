// Task kinds, calculation state and the result objects owned by task day
// stores.
//
// Calculation state moves only forward from "no data": a task that reported
// calculated samples only is 1, failed samples only 2, both 3. The plot
// writer resets it to 0 by assigning `calcState` after it dealt with a task.
//
// Result block of CStressTaskResult in a plot stream (host byte order, no
// padding): count N (int32), then N residual entries of 20 bytes each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "service/tasks/StressResidual.h"
#include "service/tasks/TirelDumpData.h"

enum TirelTaskType : std::int32_t {
  TirelTaskNone = 0,
  TirelTaskPulseCycle = 1,
  TirelTaskStress = 2,
  TirelTaskNagr = 3,
  TirelTaskTemperature = 5,
  TirelTaskStressDay = 6,
};

enum TTypeTaskCalc : std::int32_t {
  TypeTaskCalcNoData = 0,
  TypeTaskCalcDone = 1,
  TypeTaskCalcNotDone = 2,
  TypeTaskCalcPartial = 3,
};

// Residual time (the last second of a day) that marks an entry left out of
// the residual counts.
inline constexpr std::int32_t kUncountedResidualTime = 86399;

class CTaskResult {
 public:
  explicit CTaskResult(TirelTaskType type);
  CTaskResult(const CTaskResult&) = default;
  CTaskResult& operator=(const CTaskResult&) = default;
  virtual ~CTaskResult() = default;

  // Writes the result block; false without writing when `file` is null.
  virtual bool Write(std::ostream* file) const = 0;
  // Removes the entries; the calculation state stays.
  virtual void clear() = 0;
  virtual std::size_t size() const = 0;
  virtual void sort() = 0;

  // Only 1 (calculated) and 2 (not calculated) are reports; anything else is
  // ignored. Mixing both kinds since the last reset gives 3.
  void set_TypeTaskCalc(TTypeTaskCalc state);
  // The state's text as stored by the plant's tools (UTF-8 read as
  // Windows-1251 and encoded again); unknown states read as "calculated".
  std::string get_FormatTypeCalc() const;

  std::int32_t spareNumber = 0;  // carried along, never interpreted
  TTypeTaskCalc calcState = TypeTaskCalcNoData;
  std::string spareText;  // carried along, never interpreted
  TirelTaskType taskType;
};

// A result whose entries ("residuals") form one list in the order they were
// added. Each add returns the number of residuals afterwards.
template <typename Entry>
class CResidualListResult : public CTaskResult {
 public:
  using CTaskResult::CTaskResult;

  void clear() override { residuals.clear(); }
  std::size_t size() const override { return residuals.size(); }
  // Entries that rank equal keep their order.
  void sort() override { std::stable_sort(residuals.begin(), residuals.end()); }

  std::size_t add(const Entry& residual) {
    residuals.push_back(residual);
    return residuals.size();
  }
  std::size_t add(const std::vector<Entry>& list) { return appendCopies(residuals, list); }

  std::vector<Entry> residuals;

 protected:
  // Residuals whose time is not the uncounted marker.
  std::size_t countTimedResiduals() const {
    return static_cast<std::size_t>(std::count_if(
        residuals.begin(), residuals.end(),
        [](const Entry& residual) { return residual.time != kUncountedResidualTime; }));
  }
};

class CStressTaskResult : public CResidualListResult<CStressResidual> {
 public:
  using CResidualListResult::add;

  CStressTaskResult();

  bool Write(std::ostream* file) const override;
  // Residuals whose time is not 86399.
  virtual std::size_t get_CountResidual() const;

  // `extra` is accepted for callers that pass a third figure; it is not kept.
  std::size_t add(const std::int32_t& time, const double& value1, const double& value2,
                  const double& extra);
};

// True when any element is NaN.
bool haveNaNValue(const std::vector<double>& values);
