// Library only, not on the per-sample path (README); kept for a module of pulse-cycle tasks.
//
// Pulse-cycle results: registered points of load pulses with their dates.
//
// Result block (host byte order, no padding): count N (int32), then N
// entries of 24 bytes: registration type (int32), time (int32), first and
// second value (doubles). Dates stay in memory.
#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "service/tasks/TaskResult.h"
#include "service/tasks/other/TimeInterval.h"

// How a pulse point was registered; only "none" is used by this library.
enum Registered_type : std::int32_t {
  RegisteredNone = -1,
};

class CPulseCyclePoint {
 public:
  static constexpr std::size_t kEntryBytes = 4 + 4 + 2 * 8;

  CPulseCyclePoint() = default;
  CPulseCyclePoint(Registered_type type, std::int32_t time, const std::tm& date, double value1,
                   double value2);
  virtual ~CPulseCyclePoint() = default;

  void clear();
  // Ascending time.
  bool operator<(const CPulseCyclePoint& other) const;
  std::string get_FormatString() const;
  // False without a stream; a stream exception is reported and gives false.
  bool Write(std::ostream* file) const;

  std::int32_t time = 0;
  Registered_type registeredType = RegisteredNone;
  double value1 = 0.0;
  double value2 = 0.0;
  CStructTmWrapper date;
};

// A start and an end point of one cycle.
class CPulseCycle {
 public:
  virtual ~CPulseCycle() = default;

  void set_PointS(const CPulseCyclePoint& point);
  void set_PointE(const CPulseCyclePoint& point);
  void clear();

  std::int32_t number = 0;
  CPulseCyclePoint pointS;
  CPulseCyclePoint pointE;
};

class CPulseCycleArray {
 public:
  virtual ~CPulseCycleArray() = default;

  // Each add returns the number of points afterwards.
  std::size_t add(const CPulseCycleArray& other);
  std::size_t add(const CPulseCyclePoint& point);
  std::size_t add(Registered_type type, std::int32_t time, const std::tm& date, double value1,
                  double value2);
  void clear();
  std::size_t size() const;
  void sort();
  // Count, then every point; failing points are reported and skipped.
  bool Write(std::ostream* file) const;

  // Cycle pairing is not done by this library: these keep their callers
  // working without producing cycles.
  bool recalcCycleNomer(std::int32_t number);
  void get_CycleData(std::vector<CPulseCycle>& cycles) const;
  void get_BoundCycleData(std::vector<CPulseCycle>& cycles,
                          std::vector<CPulseCyclePoint>& points) const;

  std::vector<CPulseCyclePoint> points;
};

class CPulseTaskResult : public CTaskResult {
 public:
  CPulseTaskResult();

  bool Write(std::ostream* file) const override;
  void clear() override;
  std::size_t size() const override;
  void sort() override;

  std::size_t add(const CPulseCycleArray& other);
  std::size_t add(const CPulseCyclePoint& point);
  std::size_t add(Registered_type type, std::int32_t time, const std::tm& date, double value1,
                  double value2);

  // Re-bases the points on the local day of `day`: a point dated before
  // that day's midnight gets as its time minus the seconds it lies before
  // it. Sets `day` to its midnight. Returns how many points changed.
  std::size_t updateTime(std::tm& day);

  CPulseCycleArray cycles;
};
