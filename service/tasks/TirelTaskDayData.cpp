/*
 * Holds the chart records of one task's day with its result object and ustav values, and dumps
 * them as a binary block. offer decides whether a sample is passed over and only remembered, or
 * becomes a record, sometimes preceded by the sample before it. keepRecord applies the retention:
 * full lets the list grow, lean overwrites the single record held. paramCount has to be set before
 * ustav, since offer refuses samples until the sizes of both agree.
 */
#include "service/tasks/TirelTaskDayData.h"

#include <cmath>
#include <iostream>

#include "service/tasks/TirelDumpData.h"

namespace {

constexpr double kDefaultUstav = 1.0;

// Every store owns a CStressTaskResult; a copy gets its own, with the
// other's state and deviations.
std::unique_ptr<CTaskResult> copyResult(const CTaskResult* source) {
  // A null source also fails this cast and ends up with a fresh, empty result below.
  if (const auto* stress = dynamic_cast<const CStressTaskResult*>(source)) {
    return std::make_unique<CStressTaskResult>(*stress);
  }
  // A result of another kind hands over only these three base fields; its entries are not copied.
  auto copy = std::make_unique<CStressTaskResult>();
  if (source != nullptr) {
    copy->spareNumber = source->spareNumber;
    copy->calcState = source->calcState;
    copy->spareText = source->spareText;
  }
  return copy;
}

}  // namespace

CTirelTask::CTirelTask(TirelTaskType type) : taskType(type) {}

void CTirelTask::clear() {
  taskType = TirelTaskNone;
  name.clear();
  taskNo = 0;
  paramCount = 0;
  paramNames.clear();
}

// Only kind and number count, so two tasks of the same kind that both have number 0 are equal
// whatever their names.
bool CTirelTask::operator==(const CTirelTask& other) const {
  return taskType == other.taskType && taskNo == other.taskNo;
}

CTirelDataRecord::CTirelDataRecord(std::int32_t time, const std::vector<double>& values)
    : time(time), values(values) {}

bool CTirelDataRecord::Write(std::ostream* file) const {
  if (file == nullptr) return false;
  // A stream exception here goes up to the caller, unlike one on a value, which is reported inside
  // the loop.
  dumpRaw(*file, time);
  for (double value : values) {
    try {
      dumpRaw(*file, value);
    } catch (const std::ios_base::failure&) {
      std::cerr << kWriteExceptionText << std::endl;
    }
  }
  return true;
}

CTirelTaskDayData::CTirelTaskDayData(TirelTaskType type)
    : CTirelTask(type), result(std::make_unique<CStressTaskResult>()) {}

// Written out because the owned result can't be copied by default. A new field has to be added
// both here and in the assignment below, or copies will lose it.
CTirelTaskDayData::CTirelTaskDayData(const CTirelTaskDayData& other)
    : CTirelTask(other),
      result(copyResult(other.result.get())),
      records(other.records),
      lastSample(other.lastSample),
      lastForced(other.lastForced),
      ustav(other.ustav),
      retention_(other.retention_) {}

CTirelTaskDayData& CTirelTaskDayData::operator=(const CTirelTaskDayData& other) {
  if (this == &other) return *this;
  CTirelTask::operator=(other);
  result = copyResult(other.result.get());
  records = other.records;
  lastSample = other.lastSample;
  lastForced = other.lastForced;
  ustav = other.ustav;
  retention_ = other.retention_;
  return *this;
}

bool CTirelTaskDayData::Write(std::ostream* file) const {
  if (file == nullptr) return false;
  // The plot writer is the only caller and expects a status, not an
  // exception, even from a stream that raises them.
  try {
    // The order is part of the format: kind, number, parameter count, result block, then the
    // counted chart records.
    dumpRaw(*file, static_cast<std::int32_t>(taskType));
    dumpRaw(*file, taskNo);
    dumpRaw(*file, paramCount);
    WriteResult4Day(file);
    return WriteData4Day(file);
  } catch (const std::ios_base::failure&) {
    std::cerr << kWriteExceptionText << std::endl;
    return false;
  }
}

bool CTirelTaskDayData::WriteResult4Day(std::ostream* file) const {
  if (!result) return false;
  return result->Write(file);
}

bool CTirelTaskDayData::WriteData4Day(std::ostream* file) const {
  if (file == nullptr) return false;
  dumpRaw(*file, static_cast<std::int32_t>(records.size()));
  for (const CTirelDataRecord& record : records) record.Write(file);
  return true;
}

// The calculation state, lastSample, lastForced and ustav stay. With no records left, the next
// valid offer takes the forced path.
void CTirelTaskDayData::clearData() {
  if (result) result->clear();
  records.clear();
}

void CTirelTaskDayData::set_Ustav() {
  // A negative count becomes 0 first, as converting it to an unsigned size would ask for a huge
  // list.
  ustav.assign(paramCount > 0 ? static_cast<std::size_t>(paramCount) : 0, kDefaultUstav);
}

bool CTirelTaskDayData::set_Ustav(const std::vector<double>& newUstav) {
  // On a size mismatch the old values stay in force.
  if (paramCount < 0 || newUstav.size() != static_cast<std::size_t>(paramCount)) return false;
  ustav = newUstav;
  return true;
}

bool CTirelTaskDayData::add(const CTirelDataRecord& record, bool checkUstav) {
  return addSample(record.time, record.values.view(), checkUstav);
}

bool CTirelTaskDayData::add(std::int32_t time, const std::vector<double>& values, bool checkUstav) {
  return addSample(time, values, checkUstav);
}

bool CTirelTaskDayData::offer(std::int32_t time, std::span<const double> values, bool checkUstav) {
  const auto count = static_cast<std::size_t>(paramCount);
  // After a change of paramCount, samples are refused until ustav is set again with the new
  // length.
  if (paramCount <= 0 || values.size() != count || ustav.size() != count) return false;

  // An empty store has no record to compare with, so its first sample counts as forced even when
  // the check is asked for.
  if (checkUstav && !records.empty()) {
    if (isSkippedOffer(time, values)) {
      // Remembered although not charted, because a later forced point may need it as the level
      // before the jump.
      rememberLatest(time, values);
      return false;
    }
    return storeLatest(time, values, false);
  }

  // A forced point is preceded by the unforced sample just before it, so the
  // chart shows the level the value jumped from.
  if (!lastForced && time != 0 && time > lastSample.time) keepRecord(lastSample);
  // Comes after the earlier sample so that records stay in time order: with lastSample at 600 and
  // a forced point at 630, the chart gets 600, then 630.
  return storeLatest(time, values, true);
}

void CTirelTaskDayData::keepRecord(const CTirelDataRecord& record) {
  // The first record is still appended, since an empty list has no last element to overwrite. From
  // then on the list stays at one.
  if (retention_ == PointRetention::Lean && !records.empty()) {
    records.back() = record;
    return;
  }
  records.push_back(record);
}

void CTirelTaskDayData::setRetention(PointRetention newRetention) {
  retention_ = newRetention;
  if (retention_ == PointRetention::Lean && records.size() > 1) {
    // Keeps only the newest record, which later offers are judged against; five records become
    // one. Going back to full does not bring the others back.
    records.erase(records.begin(), records.end() - 1);
  }
}

bool CTirelTaskDayData::updateTime(std::tm&) { return false; }
