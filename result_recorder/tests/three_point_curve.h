// Test support: a fatigue curve whose allowed cycles are easy to work out by
// hand. Points (1000 MPa, 1e2), (100 MPa, 1e5), (10 MPa, 1e7): in log-log
// the top segment falls 3 decades of N per decade of SA
// (N = 1e2 (SA/1000)^-3), the lower one 2 (N = 1e5 (SA/100)^-2);
// E_curve / E_material = 1.25; 10JEC11SR902 has K = 2, every other node 1.
#pragma once

#include <string>

namespace cyclestest {

inline const std::string kThreePointCurve =
    "# a curve for the tests\n"
    "name Three points, for tests\n"
    "curve_modulus 200000\n"
    "material_modulus\t160000   # at temperature\n"
    "\n"
    "point 1000 100\n"
    "point 100 1e5\n"
    "point 10 1e7\n"
    "factor 10JEC11SR902 2\n";

}  // namespace cyclestest
