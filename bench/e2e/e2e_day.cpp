// e2e_day: times a recorded day end to end against the machine's floor.
//
//   e2e_day --bin BUILD_DIR --recording DIR --work DIR [--rounds N]
//           [--memory | --compare-recorder]
//
// Each round runs two floors (three e2e_relay programs passing the day's
// records through the two queues and reading the day's files once, either
// in step with the records or whole before them) and the real emulation
// (input_provider -> stress_service -> output_receiver), in rotating order,
// and prints each; then the medians, the emulation's ratio to the faster
// floor, samples per second, the service's CPU per sample and its peak
// resident memory. With
// --memory it replays the recording once and prints the service's memory
// as each recorded file starts. With --compare-recorder each round runs the
// emulation with output_receiver and with result_recorder (storing the day
// into a new database) instead, and prints their ratio and the database's
// size. Run it in a private IPC namespace
// (bench/e2e/run.sh does): it uses the system's fixed queue names.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/e2e/day_runs.h"

namespace {

struct COptions {
  std::string buildFolder;
  std::string recordingFolder;
  std::string workFolder;
  int rounds = 5;
  bool memoryOnly = false;
  bool compareRecorder = false;
};

bool parseOptions(int argc, char** argv, COptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--memory") {
      options.memoryOnly = true;
      continue;
    }
    if (flag == "--compare-recorder") {
      options.compareRecorder = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (flag == "--bin") {
      options.buildFolder = value;
    } else if (flag == "--recording") {
      options.recordingFolder = value;
    } else if (flag == "--work") {
      options.workFolder = value;
    } else if (flag == "--rounds") {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), options.rounds);
      if (error != std::errc() || end != value.data() + value.size() || options.rounds < 1) {
        return false;
      }
    } else {
      return false;
    }
  }
  return !options.buildFolder.empty() && !options.recordingFolder.empty() &&
         !options.workFolder.empty();
}

// The first recorded file of the folder whose name ends with the suffix.
std::string firstFileEndingWith(const std::string& folder, std::string_view suffix) {
  dirent** entries = nullptr;
  const int count = ::scandir(folder.c_str(), &entries, nullptr, ::alphasort);
  std::string found;
  for (int i = 0; i < count; ++i) {
    const std::string_view name = entries[i]->d_name;
    if (found.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
      found = folder + "/" + std::string(name);
    }
    std::free(entries[i]);
  }
  std::free(entries);
  return found;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRun(const char* name, int round, const CRunFigures& run, const char* roles) {
  std::printf("round %d %-9s %7.3f s  CPU %s %.2f / %.2f / %.2f s, switches %ld / %ld / %ld", round,
              name, run.seconds, roles, run.sourceCpu, run.middleCpu, run.sinkCpu,
              run.sourceSwitches, run.middleSwitches, run.sinkSwitches);
  if (run.servicePeakKb >= 0) std::printf("  service peak RSS %ld kB", run.servicePeakKb);
  std::printf("\n");
  std::fflush(stdout);
}

int runMemory(const CDayRunSetup& setup) {
  const CRunFigures run = runEmulation(setup, 0);
  if (!run.ok) {
    std::printf("emulation failed: %s\n", run.failure.c_str());
    return 1;
  }
  std::printf("replay of %s: %.3f s\n", setup.recordingFolder.c_str(), run.seconds);
  std::printf("service memory when each file started (days before it replayed):\n");
  for (const CMemorySample& sample : run.memoryByFile) {
    std::printf("  %-60s RSS %6ld kB  peak %6ld kB\n", sample.file.c_str(), sample.residentKb,
                sample.peakResidentKb);
  }
  return 0;
}

// The three runs of a round, in an order that rotates from round to round
// so that any drift of the machine spreads over all of them.
enum class RunKind { FloorInStep, FloorFilesFirst, Emulation };

int runRounds(const CDayRunSetup& setup, int rounds) {
  std::vector<double> inStepSeconds;
  std::vector<double> filesFirstSeconds;
  std::vector<double> emulationSeconds;
  std::vector<double> serviceCpu;
  long peakKb = 0;
  constexpr RunKind kKinds[] = {RunKind::FloorInStep, RunKind::Emulation, RunKind::FloorFilesFirst};
  for (int round = 1; round <= rounds; ++round) {
    for (int leg = 0; leg < 3; ++leg) {
      const RunKind kind = kKinds[(leg + round - 1) % 3];
      CRunFigures run;
      switch (kind) {
        case RunKind::FloorInStep:
          run = runFloor(setup, round, FloorReading::InStep);
          break;
        case RunKind::FloorFilesFirst:
          run = runFloor(setup, round, FloorReading::FilesFirst);
          break;
        case RunKind::Emulation:
          run = runEmulation(setup, round);
          break;
      }
      const char* name = kind == RunKind::FloorInStep       ? "floor"
                         : kind == RunKind::FloorFilesFirst ? "floor-ff"
                                                            : "emulation";
      if (!run.ok) {
        std::printf("round %d: %s failed: %s\n", round, name, run.failure.c_str());
        return 1;
      }
      if (kind == RunKind::Emulation) {
        emulationSeconds.push_back(run.seconds);
        serviceCpu.push_back(run.middleCpu);
        peakKb = std::max(peakKb, run.servicePeakKb);
        printRun(name, round, run, "provider/service/receiver");
      } else {
        (kind == RunKind::FloorInStep ? inStepSeconds : filesFirstSeconds).push_back(run.seconds);
        printRun(name, round, run, "source/pass/sink");
      }
    }
  }
  const double inStep = median(inStepSeconds);
  const double filesFirst = median(filesFirstSeconds);
  const double floor = std::min(inStep, filesFirst);
  const double emulation = median(emulationSeconds);
  const double cpu = median(serviceCpu);
  std::printf("\nfloor (files read in step), median of %d:   %.3f s\n", rounds, inStep);
  std::printf("floor (files read first), median of %d:    %.3f s\n", rounds, filesFirst);
  std::printf("emulation, median of %d:                    %.3f s\n", rounds, emulation);
  std::printf("ratio emulation / faster floor:             %.2f\n", emulation / floor);
  std::printf("samples per second:                         %.0f\n",
              static_cast<double>(setup.samples) / emulation);
  std::printf("service CPU, median:                        %.2f s (%.2f us per sample)\n", cpu,
              cpu * 1e6 / static_cast<double>(setup.samples));
  std::printf("service peak resident:                      %ld kB\n", peakKb);
  return 0;
}

long long fileBytes(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

// The emulation with output_receiver against the same with result_recorder.
int runRecorderRounds(const CDayRunSetup& setup, const std::string& recorderProgram, int rounds) {
  CDayRunSetup recording = setup;
  recording.receiverProgram = recorderProgram;
  recording.recorderDatabase = setup.workFolder + "/results.sqlite";
  std::vector<double> receiverSeconds;
  std::vector<double> recorderSeconds;
  long long databaseBytes = 0;
  for (int round = 1; round <= rounds; ++round) {
    for (int leg = 0; leg < 2; ++leg) {
      const bool recorderNow = (leg == 0) == (round % 2 == 1);
      const CRunFigures run =
          recorderNow ? runEmulation(recording, round) : runEmulation(setup, round);
      if (!run.ok) {
        std::printf("round %d: emulation with %s failed: %s\n", round,
                    recorderNow ? "result_recorder" : "output_receiver", run.failure.c_str());
        return 1;
      }
      (recorderNow ? recorderSeconds : receiverSeconds).push_back(run.seconds);
      printRun(recorderNow ? "recorder" : "receiver", round, run, "provider/service/sink");
      if (recorderNow) {
        databaseBytes =
            fileBytes(recording.recorderDatabase) + fileBytes(recording.recorderDatabase + "-wal");
      }
    }
  }
  const double receiver = median(receiverSeconds);
  const double recorder = median(recorderSeconds);
  std::printf("\nwith output_receiver, median of %d: %.3f s\n", rounds, receiver);
  std::printf("with result_recorder, median of %d: %.3f s\n", rounds, recorder);
  std::printf("ratio recorder / receiver:      %.2f\n", recorder / receiver);
  std::printf("database size of the day:       %.1f MB\n", databaseBytes / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  COptions options;
  if (!parseOptions(argc, argv, options)) {
    std::printf(
        "usage: %s --bin BUILD_DIR --recording DIR --work DIR [--rounds N]"
        " [--memory | --compare-recorder]\n",
        argv[0]);
    return 1;
  }
  CDayRunSetup setup;
  setup.relayProgram = options.buildFolder + "/bench/e2e/e2e_relay";
  setup.providerProgram = options.buildFolder + "/input_provider/input_provider";
  setup.serviceProgram = options.buildFolder + "/service/stress_service";
  setup.receiverProgram = options.buildFolder + "/output_receiver/output_receiver";
  setup.recordingFolder = options.recordingFolder;
  setup.workFolder = options.workFolder;
  if (options.memoryOnly) return runMemory(setup);

  setup.mFile = firstFileEndingWith(options.recordingFolder, "M.stress");
  setup.tFile = firstFileEndingWith(options.recordingFolder, "T.stress");
  if (setup.mFile.empty() || setup.tFile.empty()) {
    std::printf("no recorded day in %s\n", options.recordingFolder.c_str());
    return 1;
  }
  if (options.compareRecorder) {
    return runRecorderRounds(setup, options.buildFolder + "/result_recorder/result_recorder",
                             options.rounds);
  }
  return runRounds(setup, options.rounds);
}
