// A small, deterministic model of the plant's sensor readings over recorded
// days, realistic enough that an emulation run shows what the service is
// for: steady full power, a power reduction and return each day (with the
// temperature, thermal-moment and deflection swings they cause), sensor
// noise, a few missing or "nan" readings, and two support-fault stretches
// that drive one node's range stress over its 558.0 limit:
//   - day 1, 14:00 to 14:40: transverse deflection of loop 1 (type-1 nodes);
//   - day 1, 23:20 to day 2, 00:30: transverse deflection of loop 3, so the
//     first day's protocol, written from its last sample, lists a deviation.
// Times are seconds from the start of the recording (day 1, 00:00).
#pragma once

#include <cstdint>

#include "tools/make_recording/sensor_slots.h"

struct CRecordedSample {
  double valuesM[kValuesMCount];
  double valuesT[kValuesTCount];
  int omittedM = -1;  // an M slot whose line is missing from the block, or -1
};

// One overload stretch: the type-1 transverse deflection of one loop is
// pushed by `shift` mm (both channels) between `start` and `end`, with
// smooth five-minute edges.
struct COverloadStretch {
  long start;
  long end;
  int loop;  // 0..3
  double shift;
};

inline constexpr COverloadStretch kOverloadStretches[] = {
    {14 * 3600L, 14 * 3600L + 40 * 60, 0, -38.0},
    {23 * 3600L + 20 * 60, 86400L + 30 * 60, 2, -38.0},
};

// Sample-to-sample measurement noise of a real plant's sensors, added on top
// of the model's own readings at noise level 1 (triangular, this wide on
// either side). At level 1 a node's stresses move by about one unit from
// sample to sample; from about level 30 on, most samples move them past the
// calculators' point thresholds (5.0), which is what a long-running service
// must stand.
struct CSensorNoise {
  double deflection = 0.05;    // transverse deflections and displacements, mm
  double angle = 0.0001;       // rotation angles, rad
  double temperature = 0.3;    // leg, pipe and cladding temperatures, degrees
  double thermalMoment = 0.3;  // thermal moments, percent
  double pressure = 0.2;       // kg/cm2
};

class CPlantModel {
 public:
  // stepSeconds: the spacing of the samples that will be asked for, so that
  // the disturbed readings fall on recorded samples. noiseLevel scales the
  // added sensor noise (0: none, the model's readings alone). The added
  // noise draws from a sequence of its own, so a recording without it is
  // the same whatever the level's code path.
  CPlantModel(std::uint64_t seed, long stepSeconds, double noiseLevel = 0.0);

  // The readings at `second`. Samples must be asked for in increasing time
  // order: the noise is one deterministic sequence per seed.
  void sample(long second, CRecordedSample& out);

  // Disturbed readings fall between 01:00 and 22:00, away from the day's
  // last sample, which the day's protocol reports on.
  static constexpr int kDisturbancesPerDay = 6;

 private:
  struct CDaySchedule {
    double reductionStart;  // hours from midnight
    double returnStart;
    double reducedPower;  // fraction of full power
  };
  CDaySchedule scheduleOf(long day) const;
  // Power fraction and its rate of change per hour.
  void power(long second, double& level, double& ratePerHour) const;
  // Which reading of this sample is disturbed: -1 none, else 0..61 (M slots,
  // then T slots).
  int disturbedReading(long second) const;
  double noise(double amplitude);
  // The added sensor noise: 0 without a noise level.
  double sensorNoise(double amplitude);
  void addSensorNoise(CRecordedSample& out);
  std::uint64_t next();
  std::uint64_t hash(std::uint64_t value) const;

  std::uint64_t seed_;
  long step_;
  std::uint64_t state_;
  double noiseLevel_;
  std::uint64_t noiseState_;
  CSensorNoise noiseWidth_;
};
