// Where the stress calculators find their inputs in a CTirelInput, and the
// fixed numbers their formulas share. Internal to the calculators.
#pragma once

namespace calc_stress {

// valuesM families of eight slots, one per loop and variant at
// k = 2 * loop + variant.
inline constexpr int kLoopCount = 4;
inline constexpr int kVariantCount = 2;
inline constexpr int kType1TransverseSlot = 0;     // FG909 / FG919
inline constexpr int kType1LongitudinalSlot = 8;   // FG905 / FG915
inline constexpr int kRotationSlot = 16;           // FG903 / FG913
inline constexpr int kType2TransverseSlot = 24;    // FG907 / FG917
inline constexpr int kType2LongitudinalSlot = 32;  // FG906 / FG916
// valuesM, one slot per loop.
inline constexpr int kLeg1TemperatureSlot = 40;  // 10JEC11FI901 .. 10JEC41FI901
inline constexpr int kLeg2TemperatureSlot = 44;  // 10JEC13FI901 .. 10JEC43FI901
inline constexpr int kPressureSlot = 48;         // 10JAA10CP701
// valuesT, one slot per loop.
inline constexpr int kLeg1ThermalMomentSlot = 0;  // 10JEC11FM901 .. 10JEC41FM901
inline constexpr int kLeg2ThermalMomentSlot = 4;  // 10JEC13FM901 .. 10JEC43FM901
// valuesT, connecting pipe.
inline constexpr int kPipeTemperatureSlotA = 8;       // 10JEF10CT011
inline constexpr int kPipeTemperatureSlotB = 9;       // 10JEF10CT027
inline constexpr int kPipeThermalMomentSlot = 10;     // 10JEF10FM902
inline constexpr int kCladdingTemperatureSlot1 = 11;  // 10JEF10CT026
inline constexpr int kCladdingTemperatureSlot2 = 12;  // 10JEF10CT010

// True when loop and variant address a slot of every family above.
inline constexpr bool addressesSlots(int loop, int variant) {
  return loop >= 0 && loop < kLoopCount && variant >= 0 && variant < kVariantCount;
}

// Temperatures enter the moments relative to 20 degrees.
inline constexpr double kTemperatureBase = 20.0;

// Divisor of the leg temperature term: leg 2 of the node calculators, and
// leg 1 of the nodes and every pipe.
inline constexpr double kLeg2TemperatureDivisor = 402.98507462686564;
inline constexpr double kLeg1TemperatureDivisor = 144.84217031508;

}  // namespace calc_stress
