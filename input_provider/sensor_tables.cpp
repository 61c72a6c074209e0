#include "input_provider/sensor_tables.h"

// Sensors in rows of four under their group's comment, kept by hand.
// clang-format off
const SValueDesc g_ValueDescM[kValuesMCount] = {
    // Transverse deflections at type-1 nodes, loops 1-4, variants 0 and 1.
    {"10JEA10FG909"}, {"10JEA10FG919"}, {"10JEA20FG909"}, {"10JEA20FG919"},
    {"10JEA30FG909"}, {"10JEA30FG919"}, {"10JEA40FG909"}, {"10JEA40FG919"},
    // Longitudinal displacements at type-1 nodes.
    {"10JEA10FG905"}, {"10JEA10FG915"}, {"10JEA20FG905"}, {"10JEA20FG915"},
    {"10JEA30FG905"}, {"10JEA30FG915"}, {"10JEA40FG905"}, {"10JEA40FG915"},
    // Rotation angles.
    {"10JEA10FG903"}, {"10JEA10FG913"}, {"10JEA20FG903"}, {"10JEA20FG913"},
    {"10JEA30FG903"}, {"10JEA30FG913"}, {"10JEA40FG903"}, {"10JEA40FG913"},
    // Transverse deflections at type-2 nodes.
    {"10JEA10FG907"}, {"10JEA10FG917"}, {"10JEA20FG907"}, {"10JEA20FG917"},
    {"10JEA30FG907"}, {"10JEA30FG917"}, {"10JEA40FG907"}, {"10JEA40FG917"},
    // Longitudinal displacements at type-2 nodes.
    {"10JEA10FG906"}, {"10JEA10FG916"}, {"10JEA20FG906"}, {"10JEA20FG916"},
    {"10JEA30FG906"}, {"10JEA30FG916"}, {"10JEA40FG906"}, {"10JEA40FG916"},
    // Temperatures of pipeline leg 1, then leg 2, loops 1-4.
    {"10JEC11FI901"}, {"10JEC21FI901"}, {"10JEC31FI901"}, {"10JEC41FI901"},
    {"10JEC13FI901"}, {"10JEC23FI901"}, {"10JEC33FI901"}, {"10JEC43FI901"},
    // Primary pressure.
    {"10JAA10CP701"},
};

const SValueDesc g_ValueDescT[kValuesTCount] = {
    // Thermal moments of leg 1, then leg 2, loops 1-4.
    {"10JEC11FM901"}, {"10JEC21FM901"}, {"10JEC31FM901"}, {"10JEC41FM901"},
    {"10JEC13FM901"}, {"10JEC23FM901"}, {"10JEC33FM901"}, {"10JEC43FM901"},
    // Connecting pipe: averaged temperatures, thermal moment, cladding temperatures.
    {"10JEF10CT011"}, {"10JEF10CT027"}, {"10JEF10FM902"}, {"10JEF10CT026"},
    {"10JEF10CT010"},
};
// clang-format on
