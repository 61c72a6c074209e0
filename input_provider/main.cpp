/*
 * Runs the check only for "--check" plus one argument; all else goes to runReplay.
 */
#include <string>

#include "input_provider/recording_check.h"
#include "input_provider/replay_driver.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--check") return checkRecording(argv[2]);
  return runReplay(argc, argv);
}
