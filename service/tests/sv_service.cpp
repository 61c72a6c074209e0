// The stress service in its second configuration (mode SV: "_sv" queues,
// cladding records, cladding protocol), for the tests. The shipped program
// always runs mode S.
#include "service/service_loop.h"
#include "service/stress/stress_module.h"

int main(int argc, char** argv) {
  return runService(
      argc, argv,
      [](bool modeS, const std::vector<std::string>& folders,
         CReportManager* clock) -> CTirelModule* {
        return new CStressModule(modeS, folders, clock, PointRetention::Lean);
      },
      false);
}
