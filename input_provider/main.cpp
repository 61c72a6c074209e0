#include <string>

#include "input_provider/recording_check.h"
#include "input_provider/replay_driver.h"
#include "input_provider/replay_progress.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--check") return checkRecording(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--known-zone") return checkTimeZone(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--progress")
    return showReplayProgress(argv[2], argv[3]);
  return runReplay(argc, argv);
}
