// Test support: result_recorder run as a user or a script runs it, in a zone
// with a nonzero offset, its status and both outputs kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"

namespace recordercommand {

inline const std::string kRecorder = RESULT_RECORDER_BIN;
// Local time is UTC + 5:30 (POSIX TZ signs are inverted).
inline const char* const kZone = "UTC-05:30";
// 2026-03-01 00:00:00 local.
inline constexpr std::int64_t kMidnight = 1772303400;

struct SRun {
  int status;
  std::string output;
  std::string errors;
};

inline SRun run(const std::vector<std::string>& args) {
  std::vector<std::string> argv{kRecorder};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildProcess::Options options;
  options.environment = {std::string("TZ=") + kZone};
  testsupport::ChildProcess child(argv, options);
  EXPECT_TRUE(child.wait());
  return {child.exitCode(), child.output(), child.errors()};
}

}  // namespace recordercommand
