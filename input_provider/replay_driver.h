// The replay program: sends the samples of a folder of recorded days to the
// service's input queue, day after day in file-name order.
#pragma once

// Prints "usage:" and "<programName> input_file_path".
void print_usage(char* programName);

// The whole run; returns the process exit status (an ExitStatus):
// kExitSuccess after a complete run, kExitFailure for wrong arguments, a
// failed start-up, or when any sample could not be sent.
int runReplay(int argc, char** argv);
