// Where the sensor families sit in a sample's slots. The sensor codes
// themselves come from the replay program's tables (g_ValueDescM,
// g_ValueDescT), so a recording names its sensors exactly as the replay
// reads them.
#pragma once

#include "common/queue_records.h"

// Slot offsets in the M group; k = 2 * loop + channel.
namespace slot {
inline constexpr int kTransverse1 = 0;
inline constexpr int kLongitudinal1 = 8;
inline constexpr int kAngle = 16;
inline constexpr int kTransverse2 = 24;
inline constexpr int kLongitudinal2 = 32;
inline constexpr int kLeg1Temperature = 40;  // + loop
inline constexpr int kLeg2Temperature = 44;  // + loop
inline constexpr int kPressure = 48;
// T group
inline constexpr int kLeg1Moment = 0;  // + loop
inline constexpr int kLeg2Moment = 4;  // + loop
inline constexpr int kPipeTemperatureA = 8;
inline constexpr int kPipeTemperatureB = 9;
inline constexpr int kPipeMoment = 10;
inline constexpr int kCladdingTemperature1 = 11;
inline constexpr int kCladdingTemperature2 = 12;
}  // namespace slot
