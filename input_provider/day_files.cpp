#include "input_provider/day_files.h"

#include <cerrno>
#include <cstring>

#include "common/safe_open.h"
#include "input_provider/file_date.h"
#include "input_provider/file_list.h"

namespace {

const std::string kMaskEndM = "M.stress";
const std::string kMaskEndT = "T.stress";

}  // namespace

// The path must hold at least the ending's 8 characters, or the subtraction wraps.
std::string pairedTPath(const std::string& mPath) {
  return mPath.substr(0, mPath.size() - kMaskEndM.size()) + kMaskEndT;
}

bool listRecordedFiles(const std::string& folder, std::vector<SRecordedFile>& files,
                       std::string& error) {
  files.clear();
  std::vector<SFolderEntry> entries;
  if (!scanRecordingFolder(folder, true, entries)) {
    error = "cannot read the recording folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  for (const SFolderEntry& entry : entries) {
    // The replay takes the names that are files, as it lists them.
    if (entry.kind != EFolderEntry::kFile) continue;
    files.push_back({entry.path, pairedTPath(entry.path), get_DateFromFileName(entry.path)});
  }
  return true;
}

void openRecording(std::ifstream& stream, const std::string& path, const CRecordingReport& report) {
  const CFileDescriptor file = openRegularFile(path);
  if (file.valid()) {
    openStreamOn(stream, file);
    return;
  }
  if (errno == EINVAL && report) report(path + " is not a regular file: skipped");
}

void reportLongLines(std::size_t before, std::size_t after, const std::string& path,
                     const CRecordingReport& report) {
  if (after == before || !report) return;
  report("discarded " + std::to_string(after - before) + " line(s) longer than 1 MiB in " + path);
}
