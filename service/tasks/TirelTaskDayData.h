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

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "service/tasks/TaskResult.h"
#include "service/tasks/retention.h"
#include "service/tasks/sample_values.h"

// Without a stored point for this long the chart gets one anyway.
inline constexpr std::int64_t kChartRefreshSeconds = 600;
// Dead-band comparisons ignore differences below this rounding slack.
inline constexpr double kUstavSlack = 0.00001;

// True when a and b are further apart than the dead band; NaN never counts.
// Inline: every calculator asks it for every value of every sample.
inline bool CheckUstav4Chart(const double& a, const double& b, const double& ustav) {
  return std::fabs(a - b) > std::fabs(ustav) + kUstavSlack;
}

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
  CSampleValues values;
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
  // The same for values the caller keeps elsewhere; the calculators offer
  // every sample this way, without building a list. Most offers of a quiet
  // plant store nothing, and that answer is reached here without a call.
  bool addSample(std::int32_t time, std::span<const double> values, bool checkUstav) {
    if (checkUstav) {
      switch (classifyUnforced(time, values)) {
        case EUnforced::kSkipped:
          rememberLatest(time, values);
          return false;
        case EUnforced::kStored:
          return storeLatest(time, values, false);
        case EUnforced::kOther:
          break;
      }
    }
    return offer(time, values, checkUstav);
  }

  bool updateTime(std::tm& day);

  // Lean keeps only the newest record, which every storing rule compares
  // with; the decisions stay those of a full store. Switching to lean drops
  // the older records at once.
  void setRetention(PointRetention newRetention);
  PointRetention getRetention() const { return retention_; }

  std::unique_ptr<CTaskResult> result;
  std::vector<CTirelDataRecord> records;
  CTirelDataRecord lastSample;
  bool lastForced = true;
  std::vector<double> ustav;

 private:
  // The storing rule of an unforced offer, the one place it is written: true
  // when the offer passes the input checks and is stored for none of these
  // reasons, so it only becomes the latest sample: it is the first unforced
  // sample after a forced one (it closes the forced stretch on the chart),
  // the first of the store, the refresh time has passed since the newest
  // record, or a value left its dead band around that record.
  bool isSkippedOffer(std::int32_t time, std::span<const double> values) const {
    return classifyUnforced(time, values) == EUnforced::kSkipped;
  }
  // The same rule, with the two answers an unforced offer to a store that
  // holds records can get: skipped, or stored as the newest record. kOther
  // for every other offer (refused inputs, an empty store), which offer()
  // decides.
  enum class EUnforced { kSkipped, kStored, kOther };
  EUnforced classifyUnforced(std::int32_t time, std::span<const double> values) const {
    const auto count = static_cast<std::size_t>(paramCount);
    if (records.empty() || paramCount <= 0 || values.size() != count || ustav.size() != count) {
      return EUnforced::kOther;
    }
    if (lastForced) return EUnforced::kStored;
    const CTirelDataRecord& newest = records.back();
    if (static_cast<std::int64_t>(time) - newest.time >= kChartRefreshSeconds) {
      return EUnforced::kStored;
    }
    const double* stored = newest.values.data();
    const double* bands = ustav.data();
    for (std::size_t i = 0; i < count; ++i) {
      if (CheckUstav4Chart(stored[i], values[i], bands[i])) return EUnforced::kStored;
    }
    return EUnforced::kSkipped;
  }
  void rememberLatest(std::int32_t time, std::span<const double> values) {
    lastSample.time = time;
    lastSample.values.assign(values);
  }
  // The whole rule of add.
  bool offer(std::int32_t time, std::span<const double> values, bool checkUstav);
  // Defined here: a noisy plant stores most samples.
  bool storeLatest(std::int32_t time, std::span<const double> values, bool forced) {
    rememberLatest(time, values);
    if (retention_ == PointRetention::Lean && !records.empty()) {
      // What keepRecord(lastSample) does, without copying the record whole.
      CTirelDataRecord& newest = records.back();
      newest.time = time;
      newest.values.assign(values);
    } else {
      keepRecord(lastSample);
    }
    lastForced = forced;
    return true;
  }
  void keepRecord(const CTirelDataRecord& record);

  PointRetention retention_ = PointRetention::Full;
};
