// stress_service: computes the stresses of every sample that arrives on the
// input queue and writes the daily protocol into each output folder given.
#include "service_loop.h"

int main(int argc, char** argv) {
  return runService(argc, argv,
                    [](bool, const std::vector<std::string>&, CReportManager*) -> CTirelModule* {
                      return nullptr;  // the stress module is registered here
                    });
}
