// stress_service: computes the stresses of every sample that arrives on the
// input queue and writes the daily protocol into each output folder given.
// It runs for months and writes nothing but the protocols, so its module
// keeps only what they and the per-sample rules need (lean retention).
#include "service/local_zone.h"
#include "service/service_loop.h"
#include "service/stress/stress_module.h"

int main(int argc, char** argv) {
  fixLocalZoneForRun();
  return runService(argc, argv,
                    [](bool modeS, const std::vector<std::string>& folders,
                       CReportManager* clock) -> CTirelModule* {
                      return new CStressModule(modeS, folders, clock, PointRetention::Lean);
                    });
}
