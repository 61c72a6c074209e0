// A fatigue curve file and the usage of stress cycles against it.
//
// The file is plain text, one entry a line; "#" starts a comment that runs
// to the end of its line; blank lines are skipped. Keys and values are
// separated by spaces or tabs:
//
//   name              TEXT         the curve's name (the rest of the line), once
//   curve_modulus     E            elastic modulus the curve is drawn for, MPa, once
//   material_modulus  E            elastic modulus of the node's material, MPa, once
//   point             SA N         alternating stress amplitude SA (MPa) and the
//                                  allowed cycles N at it; two or more, in order
//                                  of falling SA and rising N
//   factor            NODE K       stress concentration factor K of the node
//                                  (its SigmaR name, e.g. 10JEC11SR901); at most
//                                  once per node; 1 for a node without one
//
// Every number is positive and finite. A file that breaks a rule is refused
// with its path, the line and what is wrong.
//
// The usage of `count` cycles of stress range R at a node is
//   count / N(SA),  SA = K * R / 2 * curve_modulus / material_modulus
// (Miner's rule over the cycles; the modulus ratio scales the stress
// computed for the material to the curve's). N is interpolated linearly in
// log SA / log N between the points; below the last (lowest) point the
// cycle uses nothing (the curve's endurance); above the first point the
// first segment is extended the same way, so the largest cycles are never
// dropped, only counted with the slope of the curve's top segment.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/result_nodes.h"

struct SCurvePoint {
  double amplitude = 0;  // MPa
  double cycles = 0;
};

struct SFatigueCurve {
  std::string name;
  double curveModulus = 0;     // MPa
  double materialModulus = 0;  // MPa
  std::vector<SCurvePoint> points;
  std::array<double, kResultNodeCount> factor{};  // by kResultNodes index
  std::string sha256;                             // of the file's bytes, hex
};

// Reads and checks the curve file at path (a regular file). False with a
// message naming the file (and the line) in error.
bool readFatigueCurve(const std::string& path, SFatigueCurve& curve, std::string& error);
// The same for the file's text; shownAs names it in messages.
bool parseFatigueCurve(std::string_view text, const std::string& shownAs, SFatigueCurve& curve,
                       std::string& error);

// Allowed cycles at an alternating amplitude (MPa); infinite below the last
// point.
double allowedCycles(const SFatigueCurve& curve, double amplitude);

// The usage of `count` cycles of `range` (MPa) at node (kResultNodes index).
double cycleUsage(const SFatigueCurve& curve, int node, double range, double count);
