#!/usr/bin/env python3
"""Expected results of the stress calculator tests, from a model of its own.

The model is written from the formulas of the calculators, not from their
code: Python floats are IEEE-754 doubles and Python evaluates every sum and
product in the order written, without fused multiply-adds, so the printed
hexadecimal literals are the exact doubles the C++ calculators must give.

Run `python3 service/calc/tests/calc_stress_expected.py` and paste its tables into
CalcStress_test.cpp and CalcStressPipe_test.cpp when the fixtures change.
"""
import math

PI = 3.141592653589793
QUARTER_PI = 0.7853981633974483
LEG1_DIVISOR = 144.84217031508
LEG2_DIVISOR = 402.98507462686564
THERMAL_FACTOR = 175000.0 / (1.0 - 0.3)
POISSON = 0.3

ALPHA = [(0, 1.12e-5), (100, 1.12e-5), (200, 1.16e-5), (300, 1.27e-5), (400, 1.32e-5)]
ALPHA_SURFACE = [(0, 1.57e-5), (50, 1.57e-5), (350, 1.71e-5), (400, 1.71e-5)]
E_SURFACE = [(0, 144000.0), (50, 144000.0), (350, 122000.0), (400, 122000.0)]


def interpolate(table, t):
    for (k0, v0), (k1, v1) in zip(table, table[1:]):
        if float(k0) <= t <= float(k1):
            return (v1 - v0) * (t - k0) / (k1 - k0) + v0
    return -1.0


def section(R, S, h):
    """Section modulus, pressure factor and bending factor."""
    r = R - (S - h)
    inertia = (R * R * (R * R) - r * r * (r * r)) * QUARTER_PI
    bending = r / inertia
    modulus = inertia / R
    pressure = ((R - S) * (R - S) * PI) / ((R * R - r * r) * PI)
    return modulus, pressure, bending


NODE_SECTION = section(0.495, 0.07, 0.0)
PIPE_SECTION = section(0.213, 0.04, 0.0)

# Rows per (type, node): const, longitudinal, transverse, angle, temperature,
# temperature linear, thermal moment; then the SigmaM offset.
NODE_TABLES = {
    (1, 1): ([0, 0, 0], [0, 0.34, 0], [-0.204, 0, -0.016], [-0.38, 0, 0.08],
             [0, -2.24, 0], [0, 0, 0], [0, 7.56, 0], 0.0),
    (1, 2): ([0, 0, 0], [0, -1.48, 0], [0.0428, 0, -0.128], [0.12, 0, -0.78],
             [0, 0.94, 0], [0, 0, 0], [0, 1.48, 0], 1.0),
    (2, 1): ([0, -0.5, 0], [0, -0.054, 0], [-0.074, 0, 0], [0, 0, 0],
             [0, -1.36, 0], [0, 0, 0], [0, 6.22, 0], 0.0),
    (2, 2): ([0, 0.5, 0], [0.018, 0.047, 0.051], [-0.018, 0, -0.043], [0, 0.15, 0],
             [0, 1.23, 0.52], [0, 0, 0], [0, 5.01, 2.29], 0.0),
    (2, 3): ([0, 0, 0], [-0.0002, -0.159, -0.064], [0.043, 0, 0], [0, -0.03, -0.025],
             [0, 0, 0], [0.046, 1.78, 0.617], [0, 0, 0], 0.0),
}

# Rows per pipe node: const, longitudinal, transverse, angle, temperature,
# thermal moment, leg temperature, pipe temperature, pipe thermal moment.
PIPE_TABLES = {
    1: ([-62.0, 0, 0], [-1.28, 0, 0], [-1.47, 0.38, 0.51], [-1.8, 0, 0], [0, 7.9, 0],
        [0, 0, 0], [-33.9, 0, 24.9], [26.4, 7.2, 18.2], [-291.2, -153.94, -11.1]),
    2: ([0, 0, 0], [0, 0, 0], [-2.0, 13.68, -0.46], [-2.0, 5.2, 0], [0, 0, 10.19],
        [0, 0, 0], [-37.22, 23.47, 0], [-21.33, 161.77, -9.3], [-148.8, -24.2, 58.48]),
    3: ([0, 0, 0.1], [0, 0, 0], [-0.016, 0, 0], [0.08, 0, 0], [0, 13.37, 0],
        [0, 0, 0], [0, 0, 0], [0, 27.54, 81.53], [183.76, -21.09, -169.76]),
}


def stresses(moments, modulus, pressure_factor, pressure, offset):
    x, y, z = moments
    sigma_b = math.sqrt((x * x + y * y) + z * z) / modulus
    sigma_m = pressure_factor * pressure + offset
    return sigma_b, sigma_m, sigma_b + sigma_m


def node_moments(table, leg, td, ls, angle, leg_t, leg_m):
    const, lon, tra, ang, temp, lin, tm, _ = table
    divisor = LEG2_DIVISOR if leg == 2 else LEG1_DIVISOR
    return [const[i] + tra[i] * td + lon[i] * ls + (ang[i] * angle) * 1000
            + (temp[i] * leg_t) / divisor + (tm[i] * leg_m) * 0.01 + (leg_t * lin[i]) * 0.01
            for i in range(3)]


def pipe_moments(table, td, ls, angle, leg_t, leg_m, pipe_t, pipe_m):
    const, lon, tra, ang, temp, tm, leg_temp, pipe_temp, pipe_tm = table
    result = []
    for i in range(3):
        a = tra[i] * td + lon[i] * ls
        a = a + (ang[i] * angle) * 1000
        a = a + (temp[i] * leg_t) / LEG1_DIVISOR
        a = a + (tm[i] * leg_m) * 0.01
        b = (pipe_temp[i] * pipe_t) * 0.01 + (pipe_tm[i] * pipe_m) * 0.01
        b = b + (leg_temp[i] * leg_t) * 0.01
        result.append(((b + a) + const[i]) * 0.001)
    return result


def node_cladding(moments, sigma_m, t):
    th = (interpolate(ALPHA, t) - interpolate(ALPHA_SURFACE, t)) * THERMAL_FACTOR
    f = NODE_SECTION[2]
    x, y = moments[0], moments[1]
    return [x * f + sigma_m - th, sigma_m - x * f - th, y * f + sigma_m - th,
            sigma_m - y * f - th]


def pipe_cladding(moments, sigma_m, t1, t2):
    def thermal(t):
        alpha, alpha_s, e_s = (interpolate(ALPHA, t), interpolate(ALPHA_SURFACE, t),
                               interpolate(E_SURFACE, t))
        return (e_s * (alpha - alpha_s)) / (1 - POISSON)
    f = PIPE_SECTION[2]
    x, y = moments[0], moments[1]
    th1, th2 = thermal(t1), thermal(t2)
    return [(x * f + sigma_m) - th1, (sigma_m - x * f) - th1, (y * f + sigma_m) - th2,
            (sigma_m - y * f) - th2]


def row(values):
    return ", ".join(float(v).hex() for v in values)


def main():
    # The node fixture: every slot of a family holds one value, so loop and
    # variant do not change the inputs (CalcStress_test.cpp, sameInEveryFamily).
    td1, ls1, angle, td2, ls2 = 3.7, -1.9, 0.0021, 2.3, 1.3
    leg_t, leg_m, pressure = 287.4 - 20.0, 41.7, 160.3
    print("// node: type, node, leg, IMX, IMY, IMZ, SigmaB, SigmaM, SigmaR")
    for (kind, node), table in NODE_TABLES.items():
        td, ls = (td1, ls1) if kind == 1 else (td2, ls2)
        for leg in (1, 2):
            m = node_moments(table, leg, td, ls, angle, leg_t, leg_m)
            s = stresses(m, NODE_SECTION[0], NODE_SECTION[1], pressure, table[7])
            print("{%d, %d, %d, %s}," % (kind, node, leg, row(m + list(s))))

    # The node cladding fixture (NodeCladding.FourSidesOfTheBendingPlanes):
    # type 1, node 2, loop 1, variant 0.
    table = NODE_TABLES[(1, 2)]
    m = node_moments(table, 1, 0.0, 0.01 * 8, 0.01 * 16, 120.0 - 20.0, 2000.0)
    s = stresses(m, NODE_SECTION[0], NODE_SECTION[1], 150.0, table[7])
    print("// node cladding A, B, C, D")
    print(row(node_cladding(m, s[1], 100.0)))

    # The pipe fixture (PipeStress.MomentsAndStressesOfEveryNodeBitForBit).
    td, ls, angle, leg_t, leg_m = 3.7, -1.9, 0.0021, 287.4 - 20.0, 41.7
    pipe_t, pipe_m, pressure = (262.9 + 251.3) * 0.5 - 20.0, -13.3, 160.3
    print("// pipe: node, IMX, IMY, IMZ, SigmaB, SigmaM, SigmaR")
    for node, table in PIPE_TABLES.items():
        m = pipe_moments(table, td, ls, angle, leg_t, leg_m, pipe_t, pipe_m)
        s = stresses(m, PIPE_SECTION[0], PIPE_SECTION[1], pressure, 0.0)
        print("{%d, %s}," % (node, row(m + list(s))))

    # The pipe cladding fixture (PipeCladding.ModulusOfTheCladdingPerTemperature):
    # node 2, variant 0, transverse deflection 2, pressure 150.
    m = pipe_moments(PIPE_TABLES[2], 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    s = stresses(m, PIPE_SECTION[0], PIPE_SECTION[1], 150.0, 0.0)
    print("// pipe cladding A, B, C, D")
    print(row(pipe_cladding(m, s[1], 100.0, 300.0)))

    print("// sections: modulus, pressure factor, bending factor")
    print(row(NODE_SECTION))
    print(row(PIPE_SECTION))


if __name__ == "__main__":
    main()
