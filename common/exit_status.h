// The process statuses the programs end with. The service may also end with
// the last module result (see service_loop.h); every other status is one of
// these.
#pragma once

enum ExitStatus : int {
  // The work is done.
  kExitSuccess = 0,
  // Wrong arguments, a failure at start-up, a failed receive or send, or the
  // interrupt shutdown.
  kExitFailure = 1,
  // A child process could not be set up before running its program.
  kExitChildSetupFailed = 126,
  // A child process could not run its program.
  kExitExecFailed = 127,
};
