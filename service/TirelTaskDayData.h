// Day store of one calculation task: the thinned chart points of the current
// day, the dead bands ("Ustav") that thin them and the task's result object.
//
// Plot block written by CTirelTaskDayData::Write (host byte order, no
// padding):
//   0   int32  taskType
//   4   int32  taskNo
//   8   int32  paramCount (k)
//   12  ...    result block (CStressTaskResult: int32 N, N x 20 bytes)
//   then int32 record count M, then M x (int32 time, k x double)
// Records carry no value count of their own; a reader takes k from the
// header.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "TaskResult.h"

// True when a and b are further apart than the dead band; NaN never counts.
bool CheckUstav4Chart(const double& a, const double& b, const double& ustav);

class CTirelTask {
 public:
  explicit CTirelTask(TirelTaskType type);
  CTirelTask(const CTirelTask&) = default;
  CTirelTask& operator=(const CTirelTask&) = default;
  virtual ~CTirelTask() = default;

  // Resets the task fields only; a day store keeps its data.
  virtual void clear();
  virtual bool Write(std::ostream* file) const = 0;

  // Tasks are the same when kind and number agree.
  bool operator==(const CTirelTask& other) const;

  std::string name;
  std::int32_t taskNo = 0;
  std::int32_t paramCount = 0;
  std::vector<std::string> paramNames;
  TirelTaskType taskType;
};

// One stored chart point: the second of the local day and the task's values.
class CTirelDataRecord {
 public:
  CTirelDataRecord() = default;
  CTirelDataRecord(std::int32_t time, const std::vector<double>& values);
  CTirelDataRecord(const CTirelDataRecord&) = default;
  CTirelDataRecord(CTirelDataRecord&&) = default;
  CTirelDataRecord& operator=(const CTirelDataRecord&) = default;
  CTirelDataRecord& operator=(CTirelDataRecord&&) = default;
  virtual ~CTirelDataRecord() = default;

  // Raw time and values; false without writing when `file` is null. A stream
  // exception on a value is reported and skipped; one on the time propagates.
  bool Write(std::ostream* file) const;

  std::int32_t time = 0;
  std::vector<double> values;
};

class CTirelTaskDayData : public CTirelTask {
 public:
  explicit CTirelTaskDayData(TirelTaskType type);
  // Calculators live by value in growing lists, so every copy of a store
  // owns its own copy of the result.
  CTirelTaskDayData(const CTirelTaskDayData& other);
  CTirelTaskDayData& operator=(const CTirelTaskDayData& other);
  ~CTirelTaskDayData() override = default;

  // Writes the plot block; false without writing when `file` is null.
  bool Write(std::ostream* file) const override;
  // Drops the day's records and the result's deviations; set-points, the
  // last offered sample and the calculation state stay.
  virtual void clearData();
  virtual bool WriteResult4Day(std::ostream* file) const;
  bool WriteData4Day(std::ostream* file) const;

  // All set-points 1.0, one per parameter.
  void set_Ustav();
  // Accepted only with exactly paramCount set-points.
  bool set_Ustav(const std::vector<double>& newUstav);

  // Offers one sample taken at `time` (second of the local day). With
  // checkUstav false the sample is forced into the chart. Returns true when
  // this call stored at least one record.
  bool add(std::int32_t time, const std::vector<double>& values, bool checkUstav);
  bool add(const CTirelDataRecord& record, bool checkUstav);

  bool updateTime(std::tm& day);

  std::unique_ptr<CTaskResult> result;
  std::vector<CTirelDataRecord> records;
  CTirelDataRecord lastSample;
  bool lastForced = true;
  std::vector<double> ustav;

 private:
  bool storeLatest(std::int32_t time, const std::vector<double>& values, bool forced);
};
