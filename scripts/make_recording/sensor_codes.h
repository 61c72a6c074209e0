// Plant sensor codes of one recorded sample, in the slot order of the input
// record: 49 codes of the M file, 13 of the T file.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 49> kSensorCodesM = {
    // transverse deflection, type-1 nodes (loop 1..4, channel 0/1)
    "10JEA10FG909", "10JEA10FG919", "10JEA20FG909", "10JEA20FG919",
    "10JEA30FG909", "10JEA30FG919", "10JEA40FG909", "10JEA40FG919",
    // longitudinal displacement, type-1 nodes
    "10JEA10FG905", "10JEA10FG915", "10JEA20FG905", "10JEA20FG915",
    "10JEA30FG905", "10JEA30FG915", "10JEA40FG905", "10JEA40FG915",
    // rotation angle
    "10JEA10FG903", "10JEA10FG913", "10JEA20FG903", "10JEA20FG913",
    "10JEA30FG903", "10JEA30FG913", "10JEA40FG903", "10JEA40FG913",
    // transverse deflection, type-2 nodes
    "10JEA10FG907", "10JEA10FG917", "10JEA20FG907", "10JEA20FG917",
    "10JEA30FG907", "10JEA30FG917", "10JEA40FG907", "10JEA40FG917",
    // longitudinal displacement, type-2 nodes
    "10JEA10FG906", "10JEA10FG916", "10JEA20FG906", "10JEA20FG916",
    "10JEA30FG906", "10JEA30FG916", "10JEA40FG906", "10JEA40FG916",
    // leg 1 and leg 2 temperatures per loop, then the primary pressure
    "10JEC11FI901", "10JEC21FI901", "10JEC31FI901", "10JEC41FI901",
    "10JEC13FI901", "10JEC23FI901", "10JEC33FI901", "10JEC43FI901",
    "10JAA10CP701"};

inline constexpr std::array<std::string_view, 13> kSensorCodesT = {
    // leg 1 and leg 2 thermal moments per loop
    "10JEC11FM901", "10JEC21FM901", "10JEC31FM901", "10JEC41FM901",
    "10JEC13FM901", "10JEC23FM901", "10JEC33FM901", "10JEC43FM901",
    // connecting pipe: two temperatures averaged, thermal moment, two
    // temperatures at the cladding sections
    "10JEF10CT011", "10JEF10CT027", "10JEF10FM902", "10JEF10CT026", "10JEF10CT010"};

// Slot offsets of the sensor families in the M group; k = 2 * loop + channel.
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
