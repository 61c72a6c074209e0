// The two runs the end-to-end measurement compares: the floor (three relay
// programs, no computation) and the real emulation (input_provider ->
// stress_service -> output_receiver). Both run in the caller's IPC
// namespace, on the fixed queue names, one at a time.
#pragma once

#include <string>
#include <vector>

struct CDayRunSetup {
  std::string relayProgram;
  std::string providerProgram;
  std::string serviceProgram;
  std::string receiverProgram;
  // When set, the emulation's sink is result_recorder storing into this
  // file (removed first, so each run starts a new database).
  std::string recorderDatabase;
  std::string recordingFolder;  // what input_provider replays
  std::string mFile;            // the day the floor reads
  std::string tFile;
  std::string workFolder;  // logs and the service's output folders
  long samples = 86400;    // records the floor passes
};

// A point of the service's memory, taken when the replay opened a file.
struct CMemorySample {
  std::string file;
  long residentKb = -1;
  long peakResidentKb = -1;
};

struct CRunFigures {
  bool ok = false;
  std::string failure;   // why, when not ok
  double seconds = 0;    // start of the replay to the last record received
  double sourceCpu = 0;  // CPU seconds of each of the three programs
  double middleCpu = 0;
  double sinkCpu = 0;
  long sourceSwitches = 0;  // context switches of each of the three
  long middleSwitches = 0;
  long sinkSwitches = 0;
  long servicePeakKb = -1;  // emulation only
  long serviceResidentKb = -1;
  std::vector<CMemorySample> memoryByFile;  // emulation only
};

// How the floor's source reads the day's files: spread over the records, as
// the replay does, or whole before the first record.
enum class FloorReading { InStep, FilesFirst };

CRunFigures runFloor(const CDayRunSetup& setup, int round, FloorReading reading);
CRunFigures runEmulation(const CDayRunSetup& setup, int round);
