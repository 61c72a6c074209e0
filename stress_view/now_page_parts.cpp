#include "stress_view/now_page_parts.h"

#include <cmath>
#include <cstdio>

#include "common/calendar.h"

namespace nowpage {

std::vector<SPlantGroup> plantGroups() {
  std::vector<SPlantGroup> groups;
  for (int loop = 1; loop <= 4; ++loop) {
    SPlantGroup group{"Loop " + std::to_string(loop), {}};
    for (EResultNodeFamily family : {EResultNodeFamily::kType1, EResultNodeFamily::kType2}) {
      for (int n = 0; n < kResultNodeCount; ++n) {
        if (kResultNodes[n].family == family && kResultNodes[n].loop == loop) {
          group.nodes.push_back(n);
        }
      }
    }
    groups.push_back(std::move(group));
  }
  SPlantGroup pipe{"Connecting pipe", {}};
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (kResultNodes[n].family == EResultNodeFamily::kPipe) pipe.nodes.push_back(n);
  }
  groups.push_back(std::move(pipe));
  return groups;
}

std::string familyText(EResultNodeFamily family) {
  switch (family) {
    case EResultNodeFamily::kType1:
      return "type-1";
    case EResultNodeFamily::kType2:
      return "type-2";
    case EResultNodeFamily::kPipe:
      break;
  }
  return "pipe";
}

std::string formattedNumber(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

double percentOf(double value, double limit) { return value / limit * 100.0; }

std::string clockOf(double epochTime) {
  return localClockText(static_cast<std::int64_t>(std::floor(epochTime)));
}

}  // namespace nowpage
