#include "stress_reanalyze/worker_entry.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/exit_status.h"
#include "stress_reanalyze/day_job.h"
#include "stress_reanalyze/day_worker.h"

namespace {

#ifdef STRESS_REANALYZE_TEST_HOOKS
// Test builds only: the worker of the day named in STRESS_REANALYZE_TEST_
// THROW_DAY throws, as a fault inside the computation would (naming first
// any descriptor it holds on the run's database, which a worker must never
// have); that of STRESS_REANALYZE_TEST_STOP_DAY stops itself, so a test
// knows which days a run it kills has not finished.
void faultForTests(const SReportDay& day) {
  const char* stop = std::getenv("STRESS_REANALYZE_TEST_STOP_DAY");
  if (stop != nullptr && day.name == stop) ::raise(SIGSTOP);
  const char* faulty = std::getenv("STRESS_REANALYZE_TEST_THROW_DAY");
  if (faulty == nullptr || day.name != faulty) return;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.find("results.sqlite") != std::string::npos) {
      std::fprintf(stderr, "stress_reanalyze: the worker holds %s\n", target.c_str());
    }
  }
  throw std::runtime_error("a fault put in by the test build");
}
#else
void faultForTests(const SReportDay&) {}
#endif

bool computeStagedDay(const std::string& stageFolder, std::string& error) {
  const SDayStage stage{stageFolder};
  SDayJob job;
  if (!readDayJob(stage, job, error)) return false;
  faultForTests(job.day);
  return computeDay(job.files, job.day, job.startCarry, stage, error);
}

}  // namespace

void runDayWorker(const std::string& stageFolder) noexcept {
  bool done = false;
  try {
    std::string error;
    done = computeStagedDay(stageFolder, error);
    if (!done) std::fprintf(stderr, "stress_reanalyze: %s\n", error.c_str());
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "stress_reanalyze: the worker of %s failed: %s\n", stageFolder.c_str(),
                 fault.what());
  } catch (...) {
    std::fprintf(stderr, "stress_reanalyze: the worker of %s failed\n", stageFolder.c_str());
  }
  std::fflush(nullptr);
  ::_exit(done ? kExitSuccess : kExitFailure);
}
