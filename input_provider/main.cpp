#include "input_provider/replay_driver.h"

int main(int argc, char** argv) { return runReplay(argc, argv); }
