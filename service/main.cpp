// stress_service: computes the stresses of every sample that arrives on the
// input queue and writes the daily protocol into each output folder given.
#include "service_loop.h"
#include "stress_module.h"

int main(int argc, char** argv) {
  return runService(argc, argv,
                    [](bool modeS, const std::vector<std::string>& folders,
                       CReportManager* clock) -> CTirelModule* {
                      return new CStressModule(modeS, folders, clock);
                    });
}
