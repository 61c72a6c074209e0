// The 22 reported nodes of a mode-S result record, in record order, with the
// series names the protocol gives them. Everything that reads result records
// by node (the results history, the charts, the emulation summary) takes the
// names and the record slots from here, so they can never disagree.
//
//   index  0..7   type-1 nodes  sigmaB1/sigmaR1/exceeded1[2 * loop + node - 1]
//   index  8..19  type-2 nodes  sigmaB2/sigmaR2/exceeded2[3 * loop + node - 1]
//   index 20..21  pipe nodes    sigmaBPipe/sigmaRPipe/exceededPipe[node - 1]
//
// The names are those of the node's primary calculator: 10JEC<loop><type>SB90<node>
// for SigmaB and ...SR90<node> for SigmaR, 10JEF10SB90<node> for the pipe.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/queue_records.h"

enum class EResultNodeFamily { kType1, kType2, kPipe };

struct SResultNode {
  std::string_view sigmaBName;  // e.g. "10JEC11SB901"
  std::string_view sigmaRName;  // e.g. "10JEC11SR901"
  EResultNodeFamily family;
  int loop;  // 1..4 for node families, 0 for the pipe
  int node;  // 1..3
  int slot;  // index into the family's arrays of the record
};

inline constexpr int kResultNodeCount = kNodes1Count + kNodes2Count + kPipeNodesCount;

inline constexpr std::array<SResultNode, kResultNodeCount> kResultNodes = {{
    {"10JEC11SB901", "10JEC11SR901", EResultNodeFamily::kType1, 1, 1, 0},
    {"10JEC11SB902", "10JEC11SR902", EResultNodeFamily::kType1, 1, 2, 1},
    {"10JEC21SB901", "10JEC21SR901", EResultNodeFamily::kType1, 2, 1, 2},
    {"10JEC21SB902", "10JEC21SR902", EResultNodeFamily::kType1, 2, 2, 3},
    {"10JEC31SB901", "10JEC31SR901", EResultNodeFamily::kType1, 3, 1, 4},
    {"10JEC31SB902", "10JEC31SR902", EResultNodeFamily::kType1, 3, 2, 5},
    {"10JEC41SB901", "10JEC41SR901", EResultNodeFamily::kType1, 4, 1, 6},
    {"10JEC41SB902", "10JEC41SR902", EResultNodeFamily::kType1, 4, 2, 7},
    {"10JEC12SB901", "10JEC12SR901", EResultNodeFamily::kType2, 1, 1, 0},
    {"10JEC12SB902", "10JEC12SR902", EResultNodeFamily::kType2, 1, 2, 1},
    {"10JEC12SB903", "10JEC12SR903", EResultNodeFamily::kType2, 1, 3, 2},
    {"10JEC22SB901", "10JEC22SR901", EResultNodeFamily::kType2, 2, 1, 3},
    {"10JEC22SB902", "10JEC22SR902", EResultNodeFamily::kType2, 2, 2, 4},
    {"10JEC22SB903", "10JEC22SR903", EResultNodeFamily::kType2, 2, 3, 5},
    {"10JEC32SB901", "10JEC32SR901", EResultNodeFamily::kType2, 3, 1, 6},
    {"10JEC32SB902", "10JEC32SR902", EResultNodeFamily::kType2, 3, 2, 7},
    {"10JEC32SB903", "10JEC32SR903", EResultNodeFamily::kType2, 3, 3, 8},
    {"10JEC42SB901", "10JEC42SR901", EResultNodeFamily::kType2, 4, 1, 9},
    {"10JEC42SB902", "10JEC42SR902", EResultNodeFamily::kType2, 4, 2, 10},
    {"10JEC42SB903", "10JEC42SR903", EResultNodeFamily::kType2, 4, 3, 11},
    {"10JEF10SB901", "10JEF10SR901", EResultNodeFamily::kPipe, 0, 1, 0},
    {"10JEF10SB902", "10JEF10SR902", EResultNodeFamily::kPipe, 0, 2, 1},
}};

// The node's values in a result record.
struct SNodeValues {
  double sigmaB;
  double sigmaR;
  std::int32_t exceeded;
};

inline SNodeValues nodeValues(const CTirelOutputS& record, const SResultNode& node) {
  switch (node.family) {
    case EResultNodeFamily::kType1:
      return {record.sigmaB1[node.slot], record.sigmaR1[node.slot], record.exceeded1[node.slot]};
    case EResultNodeFamily::kType2:
      return {record.sigmaB2[node.slot], record.sigmaR2[node.slot], record.exceeded2[node.slot]};
    case EResultNodeFamily::kPipe:
      break;
  }
  return {record.sigmaBPipe[node.slot], record.sigmaRPipe[node.slot],
          record.exceededPipe[node.slot]};
}

// The SigmaR limit above which a node counts as exceeded.
inline constexpr double kSigmaRLimit = 558.0;
