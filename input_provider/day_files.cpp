/*
 * Swaps a path's ending to reach the partner file, and attaches a stream only to a descriptor that
 * proved valid.
 */
#include "input_provider/day_files.h"

#include <cerrno>

#include "common/console_line.h"
#include "common/safe_open.h"

namespace {

const std::string kMaskEndM = "M.stress";
const std::string kMaskEndT = "T.stress";

}  // namespace

// The path must hold at least the ending's 8 characters, or the subtraction wraps.
std::string pairedTPath(const std::string& mPath) {
  return mPath.substr(0, mPath.size() - kMaskEndM.size()) + kMaskEndT;
}

void openRecording(std::ifstream& stream, const std::string& path) {
  const CFileDescriptor file = openRegularFile(path);
  if (file.valid()) {
    openStreamOn(stream, file);
    return;
  }
  if (errno == EINVAL) printLine(path + " is not a regular file: skipped");
}
