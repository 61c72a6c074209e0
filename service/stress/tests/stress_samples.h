// Test support for the stress module's tests: sensor samples built from a
// few numbers, a pinned time zone, and the golden protocol files.
//
// A base sample makes every calculator valid with simple stresses: all
// sensors 0 except the leg temperatures (20, so 0 after the calculators
// subtract 20), the connecting pipe's two temperatures (20) and the pressure.
// Tests then override single input slots.
#pragma once

#include <ctime>
#include <limits>
#include <map>
#include <string>

#include "common/queue_records.h"
#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "service/reports/report_manager.h"
#include "service/stress/stress_values.h"

namespace stresstest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Local calendar time of a sample, read in the process's time zone.
struct LocalTime {
  int year, month, day, hour, minute, second;
};

struct Sample {
  LocalTime at;
  double pressure;
  std::map<int, double> valuesM;  // slot -> value, on top of the base sample
};

inline time_t toEpoch(const LocalTime& at) {
  tm fields{};
  fields.tm_year = at.year - 1900;
  fields.tm_mon = at.month - 1;
  fields.tm_mday = at.day;
  fields.tm_hour = at.hour;
  fields.tm_min = at.minute;
  fields.tm_sec = at.second;
  fields.tm_isdst = -1;
  return mktime(&fields);
}

inline CTirelInput makeInput(const Sample& sample) {
  CTirelInput input{};
  input.time.tv_sec = toEpoch(sample.at);
  input.time.tv_nsec = 0;
  for (int slot = 40; slot < 48; ++slot) input.valuesM[slot] = 20.0;  // leg temperatures
  input.valuesT[8] = 20.0;  // connecting pipe temperatures
  input.valuesT[9] = 20.0;
  input.valuesM[48] = sample.pressure;
  for (const auto& [slot, value] : sample.valuesM) input.valuesM[slot] = value;
  return input;
}

// One sample through the module's per-record sequence, with the clock set
// from the sample's time stamp as the main loop does.
inline void computeSample(CStressValues& values, CReportManager& clock, const Sample& sample,
                          CTirelOutput* output) {
  const CTirelInput input = makeInput(sample);
  clock.updateCurrentTime(input.time);
  values.fillStressValues(input);
  CStressData scratch;
  values.computeStress(clock, scratch);
  values.fillOutputData(output);
}

// Pins TZ for this process while alive.
using ZoneGuard = testsupport::ScopedTimeZone;

// Golden protocol files live next to this header.
inline std::string golden(const std::string& name) {
  std::string here = __FILE__;
  return testsupport::readFile(here.substr(0, here.rfind('/')) + "/golden/" + name);
}

// Slots of valuesM used by the scenarios (variant 0 unless said otherwise).
inline constexpr int kTransverseLoop1Node1 = 0;      // type-1 nodes of loop 1
inline constexpr int kTransverseLoop1Secondary = 1;  // their variant-1 twins
inline constexpr int kTransverseLoop2 = 2;           // type-1 nodes of loop 2
inline constexpr int kTransverseLoop3 = 4;           // type-1 nodes of loop 3
inline constexpr int kTransverseType2Loop1 = 24;     // type-2 nodes of loop 1
inline constexpr int kTransverseType2Loop2 = 26;     // type-2 nodes of loop 2

// 7 March 2024: tasks 1 and 2 over the range limit at the last sample (and
// their secondary twins too, which must not show); tasks 3 and 4 without
// valid input all day; tasks 5 and 6 valid, then invalid at the last sample.
inline const Sample kOneDay[] = {
    {{2024, 3, 7, 9, 0, 0},
     100.0,
     {{kTransverseLoop1Node1, 50.0},
      {kTransverseLoop1Secondary, 100.0},
      {kTransverseLoop2, kNaN},
      {kTransverseType2Loop1, 10.0}}},
    {{2024, 3, 7, 9, 5, 2},
     120.0,
     {{kTransverseLoop1Node1, 100.0},
      {kTransverseLoop1Secondary, 100.0},
      {kTransverseLoop2, kNaN}}},
    {{2024, 3, 7, 10, 0, 0},
     100.0,
     {{kTransverseLoop1Node1, 100.0},
      {kTransverseLoop1Secondary, 100.0},
      {kTransverseLoop2, kNaN},
      {kTransverseLoop3, kNaN}}},
};

}  // namespace stresstest
