/*
 * Computes the readings of a simulated plant for one second at a time. The day's schedule gives a
 * power level and its rate of change, from which temperatures, moments, displacements and pressure
 * follow; noise is added, and now and then one reading is dropped. Schedule and dropped readings
 * depend only on seed, step and time, but the noise comes from two running generators, so the same
 * values come back only if the samples are asked for in the same order.
 */
#include "tools/make_recording/plant_model.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRampHours = 2.0;
constexpr long kEdgeSeconds = 300;

// 0 before a, 1 after b, a smooth S-curve in between.
double smoothStep(double x, double a, double b) {
  // These two returns also cover a equal to b, so the division below never has a zero divisor.
  if (x <= a) return 0.0;
  if (x >= b) return 1.0;
  const double u = (x - a) / (b - a);
  return u * u * (3.0 - 2.0 * u);
}

// Derivative of smoothStep with respect to x.
double smoothStepRate(double x, double a, double b) {
  if (x <= a || x >= b) return 0.0;
  const double u = (x - a) / (b - a);
  // Largest in the middle, 1.5 / (b - a): for the two-hour ramp that is 0.75 per hour.
  return 6.0 * u * (1.0 - u) / (b - a);
}

// 0 outside [start, end], 1 inside, with smooth edges.
double plateau(long second, long start, long end) {
  const double t = static_cast<double>(second);
  // Both edges lie inside the interval: from 0 to 3600 the full value holds from 300 to 3300. An
  // interval shorter than 600 s never reaches 1.
  return smoothStep(t, start, start + kEdgeSeconds) *
         (1.0 - smoothStep(t, end - kEdgeSeconds, end));
}

double wave(long second, double periodSeconds, double phase) {
  return std::sin(2.0 * kPi * static_cast<double>(second) / periodSeconds + phase);
}

}  // namespace

// A step below 1 becomes 1, since disturbedReading divides by it, and a negative or NaN noise
// level becomes 0.
CPlantModel::CPlantModel(std::uint64_t seed, long stepSeconds, double noiseLevel)
    : seed_(seed),
      step_(stepSeconds > 0 ? stepSeconds : 1),
      state_(seed ^ 0x9E3779B97F4A7C15ull),
      noiseLevel_(noiseLevel > 0.0 ? noiseLevel : 0.0),
      noiseState_(hash(seed ^ 0x6A09E667F3BCC909ull)) {}

// splitmix64: tiny, fast and the same on every platform.
std::uint64_t CPlantModel::hash(std::uint64_t value) const {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Each result is the next state, so an added or removed noise call changes all values drawn after
// it.
std::uint64_t CPlantModel::next() { return state_ = hash(state_); }

// Triangular noise in [-amplitude, amplitude].
double CPlantModel::noise(double amplitude) {
  // The top 53 bits, scaled into [0, 1), fit a double exactly. With a = 0.75, b = 0.5 and
  // amplitude 0.1 the result is 0.025.
  const double a = static_cast<double>(next() >> 11) * 0x1.0p-53;
  const double b = static_cast<double>(next() >> 11) * 0x1.0p-53;
  return (a + b - 1.0) * amplitude;
}

// Draws from a state of its own, so the noise level does not alter the values that noise produces.
double CPlantModel::sensorNoise(double amplitude) {
  noiseState_ = hash(noiseState_);
  const double a = static_cast<double>(noiseState_ >> 11) * 0x1.0p-53;
  noiseState_ = hash(noiseState_);
  const double b = static_cast<double>(noiseState_ >> 11) * 0x1.0p-53;
  return (a + b - 1.0) * amplitude * noiseLevel_;
}

void CPlantModel::addSensorNoise(CRecordedSample& out) {
  if (noiseLevel_ == 0.0) return;
  const CSensorNoise& width = noiseWidth_;
  // Four loops with two channels each, in the order sample fills them.
  for (int k = 0; k < 8; ++k) {
    out.valuesM[slot::kTransverse1 + k] += sensorNoise(width.deflection);
    out.valuesM[slot::kLongitudinal1 + k] += sensorNoise(width.deflection);
    out.valuesM[slot::kAngle + k] += sensorNoise(width.angle);
    out.valuesM[slot::kTransverse2 + k] += sensorNoise(width.deflection);
    out.valuesM[slot::kLongitudinal2 + k] += sensorNoise(width.deflection);
  }
  for (int loop = 0; loop < 4; ++loop) {
    out.valuesM[slot::kLeg1Temperature + loop] += sensorNoise(width.temperature);
    out.valuesM[slot::kLeg2Temperature + loop] += sensorNoise(width.temperature);
    out.valuesT[slot::kLeg1Moment + loop] += sensorNoise(width.thermalMoment);
    out.valuesT[slot::kLeg2Moment + loop] += sensorNoise(width.thermalMoment);
  }
  out.valuesM[slot::kPressure] += sensorNoise(width.pressure);
  for (int t : {slot::kPipeTemperatureA, slot::kPipeTemperatureB, slot::kCladdingTemperature1,
                slot::kCladdingTemperature2}) {
    out.valuesT[t] += sensorNoise(width.temperature);
  }
  out.valuesT[slot::kPipeMoment] += sensorNoise(width.thermalMoment);
}

CPlantModel::CDaySchedule CPlantModel::scheduleOf(long day) const {
  // Separate 16-bit pieces of one hash give the three values. The reduction starts between 4.5 and
  // 5.5 h, the return between 10.5 and 11.5 h, and the reduced level is 0.5 to 0.6. With two-hour
  // ramps the first is over before the second starts, and the level is back at 1 before midnight,
  // so days join without a jump.
  const std::uint64_t h = hash(seed_ * 1000003ull + static_cast<std::uint64_t>(day));
  const double jitter1 = static_cast<double>(h & 0xFFFF) / 65535.0 - 0.5;          // +-30 min
  const double jitter2 = static_cast<double>((h >> 16) & 0xFFFF) / 65535.0 - 0.5;  // +-30 min
  const double depth = static_cast<double>((h >> 32) & 0xFFFF) / 65535.0;
  return {5.0 + jitter1, 11.0 + jitter2, 0.5 + 0.1 * depth};
}

void CPlantModel::power(long second, double& level, double& ratePerHour) const {
  const CDaySchedule day = scheduleOf(second / 86400);
  const double hour = static_cast<double>(second % 86400) / 3600.0;
  const double drop = 1.0 - day.reducedPower;
  // With a reduced level of 0.5 and a start at 5 h, the level at 6 h is 1 - 0.5 * 0.5 = 0.75 and
  // the rate is -0.5 * 0.75 = -0.375 per hour.
  level = 1.0 - drop * smoothStep(hour, day.reductionStart, day.reductionStart + kRampHours) +
          drop * smoothStep(hour, day.returnStart, day.returnStart + kRampHours);
  ratePerHour = -drop * smoothStepRate(hour, day.reductionStart, day.reductionStart + kRampHours) +
                drop * smoothStepRate(hour, day.returnStart, day.returnStart + kRampHours);
}

// Returns the index of the reading to disturb, M readings first and T readings after them, or -1
// for none.
int CPlantModel::disturbedReading(long second) const {
  const long timeOfDay = second % 86400;
  // Rounded up: a step of 7 gives 515, which is second 3605, as 514 would be 3598.
  const long first = (3600 + step_ - 1) / step_;  // first sample index at or after 01:00
  const long last = 22 * 3600 / step_;
  // Long steps can leave no sample in the window. A step of 43200 makes both bounds 1, and the
  // modulo below would divide by zero.
  if (timeOfDay % step_ != 0 || last <= first) return -1;
  const long index = timeOfDay / step_;
  const auto day = static_cast<std::uint64_t>(second / 86400);
  constexpr int kReadings = kValuesMCount + kValuesTCount;
  for (int i = 0; i < kDisturbancesPerDay; ++i) {
    // The factor 64 keeps the hash inputs of different days apart as long as a day has no more
    // than 64 disturbances. If two draws hit the same sample, the first decides.
    const std::uint64_t h = hash(hash(seed_ + 7) + day * 64 + static_cast<std::uint64_t>(i));
    if (first + static_cast<long>(h % static_cast<std::uint64_t>(last - first)) == index) {
      return static_cast<int>((h >> 32) % kReadings);
    }
  }
  return -1;
}

void CPlantModel::sample(long second, CRecordedSample& out) {
  double level = 0.0, rate = 0.0;
  power(second, level, rate);
  out.omittedM = -1;

  double leg1Expansion[4];
  for (int loop = 0; loop < 4; ++loop) {
    const double phase = 0.7 * loop;
    const double leg1 = 290.0 + 30.0 * level + 0.6 * (loop - 1.5) + 0.8 * wave(second, 5400, phase);
    const double leg2 = 284.0 + 6.0 * level + 0.4 * (loop - 1.5) + 0.5 * wave(second, 6300, phase);
    // Scaled to about 1 at full power: leg1 is near 320, and (320 - 20) / 300 = 1; leg2 is near
    // 290, and (290 - 20) / 270 = 1.
    const double e1 = (leg1 - 20.0) / 300.0;
    const double e2 = (leg2 - 20.0) / 270.0;
    leg1Expansion[loop] = e1;
    out.valuesM[slot::kLeg1Temperature + loop] = leg1 + noise(0.1);
    out.valuesM[slot::kLeg2Temperature + loop] = leg2 + noise(0.1);
    out.valuesT[slot::kLeg1Moment + loop] =
        40.0 * e1 + 30.0 * rate + 3.0 * wave(second, 7200, phase) + noise(0.3);
    out.valuesT[slot::kLeg2Moment + loop] =
        20.0 * e2 + 20.0 * rate + 2.0 * wave(second, 8100, phase) + noise(0.3);

    double fault = 0.0;
    for (const COverloadStretch& stretch : kOverloadStretches) {
      if (stretch.loop == loop) {
        // Stretches of the same loop that overlap add up. The sum shifts only the Transverse1
        // readings, on both channels.
        fault += stretch.shift * plateau(second, stretch.start, stretch.end);
      }
    }
    for (int channel = 0; channel < 2; ++channel) {
      const int k = 2 * loop + channel;
      out.valuesM[slot::kTransverse1 + k] =
          (8.0 + 1.0 * loop) * e1 + 0.3 * channel + fault + noise(0.03);
      out.valuesM[slot::kLongitudinal1 + k] =
          (1.5 + 0.25 * loop) * e1 + 0.1 * channel + noise(0.03);
      out.valuesM[slot::kAngle + k] =
          (0.0004 + 0.00005 * loop) * e1 + 0.00001 * channel + noise(0.000005);
      out.valuesM[slot::kTransverse2 + k] = (6.0 + loop) * e2 + 0.2 * channel + noise(0.03);
      out.valuesM[slot::kLongitudinal2 + k] = (10.0 + loop) * e2 + 0.1 * channel + noise(0.03);
    }
  }
  out.valuesM[slot::kPressure] =
      160.0 + 0.6 * wave(second, 3000, 0.0) - 3.0 * std::fabs(rate) + noise(0.15);

  // Uses the last loop's leg 1 reading, so it has to follow the loop above. A reading of 320 gives
  // 20 + 300 * 0.9 = 290.
  const double pipe = 20.0 + (out.valuesM[slot::kLeg1Temperature + 3] - 20.0) * 0.9;
  out.valuesT[slot::kPipeTemperatureA] = pipe + 2.0 + noise(0.1);
  out.valuesT[slot::kPipeTemperatureB] = pipe - 2.0 + noise(0.1);
  out.valuesT[slot::kPipeMoment] = 50.0 * leg1Expansion[3] + 20.0 * rate + noise(0.3);
  out.valuesT[slot::kCladdingTemperature1] = pipe + 1.0 + noise(0.1);
  out.valuesT[slot::kCladdingTemperature2] = pipe - 1.0 + noise(0.1);

  // Comes after the pipe values are derived, so the sensor noise of one reading does not carry
  // over into others.
  addSensorNoise(out);

  // An M reading goes missing from the block; a T reading reads "nan".
  const int disturbed = disturbedReading(second);
  constexpr int kCountM = kValuesMCount;
  // The M count splits the index range. A result of -1 takes the else branch and leaves omittedM
  // at -1, meaning that nothing is omitted.
  if (disturbed >= kCountM) {
    out.valuesT[disturbed - kCountM] = std::numeric_limits<double>::quiet_NaN();
  } else {
    out.omittedM = disturbed;
  }
}
