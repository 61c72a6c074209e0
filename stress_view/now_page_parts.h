// What the fragment, the charts and the JSON of now share: the plant's
// groups of nodes and a few small texts.
#pragma once

#include <string>
#include <vector>

#include "common/result_nodes.h"

namespace nowpage {

// The groups of the plant: each loop with its type-1 and type-2 nodes, then
// the connecting pipe.
struct SPlantGroup {
  std::string title;
  std::vector<int> nodes;
};
std::vector<SPlantGroup> plantGroups();

std::string familyText(EResultNodeFamily family);               // "type-1", "type-2", "pipe"
std::string formattedNumber(double value, const char* format);  // as printf formats it
double percentOf(double value, double limit);
std::string clockOf(double epochTime);  // HH:MM:SS, local time

}  // namespace nowpage
