// A stress_service whose one module follows a script carried by each input
// record, so that process tests can drive every branch of the sample loop:
//
//   valuesM[0]  the module's result for this record (0, 65535, 7...)
//   valuesM[1]  milliseconds the module spends inside run(); when positive it
//               first prints "module running"
//   valuesM[2]  a tag copied into sigmaB1[0] and sigmaSurf1[0] of the result
//
// The module writes one line per record into "_Scripted.trl" of every output
// folder and "module deleted" when it is destroyed. SCRIPTED_MODE=SV runs the
// service in mode SV.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/console_line.h"
#include "service/service_loop.h"

namespace {

const char* const kFileName = "_Scripted.trl";

class CScriptedModule : public CTirelModule {
 public:
  using CTirelModule::CTirelModule;
  ~CScriptedModule() override { writeLine("module deleted"); }

  std::int32_t run(const CTirelInput& input, CTirelOutput* output) override {
    if (!prepared) {
      addOutputStream(kFileName, false);
      prepared = true;
    }
    checkAndUpdateOutputPath();
    const auto result = static_cast<std::int32_t>(input.valuesM[0]);
    const auto busyMs = static_cast<long>(input.valuesM[1]);
    if (busyMs > 0) {
      printLine("module running");
      // A slow computation, not a wait: the tests act on "module running".
      std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
    }
    output->sigmaB1[0] = input.valuesM[2];
    output->sigmaSurf1[0] = input.valuesM[2];
    writeLine(reportManager->getTime4Report() + " result " + std::to_string(result));
    return result;
  }

 private:
  void writeLine(const std::string& line) {
    if (!hasOutputStreams(kFileName)) return;
    for (const auto& stream : getOutputStreams(kFileName)) {
      if (stream->is_open()) *stream << line << '\n' << std::flush;
    }
  }

  bool prepared = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* mode = std::getenv("SCRIPTED_MODE");
  const bool modeS = mode == nullptr || std::strcmp(mode, "SV") != 0;
  return runService(
      argc, argv,
      [](bool, const std::vector<std::string>& folders, CReportManager* clock) -> CTirelModule* {
        return new CScriptedModule(folders, clock);
      },
      modeS);
}
