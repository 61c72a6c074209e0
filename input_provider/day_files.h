// The two files of a recorded day, as the replay, its check and the
// re-analysis find and open them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Where a reader's report lines go (the replay prints them).
using CRecordingReport = std::function<void(const std::string& line)>;

// The T file of a day is its M file with the name's ending swapped; only the
// ending is replaced, so a folder name holding "M.stress" changes nothing.
std::string pairedTPath(const std::string& mPath);

struct SRecordedFile {
  std::string pathM;
  std::string pathT;
  std::int64_t date = 0;  // what the replay reads from the name
};

// The recorded days of folder in the replay's order: the names of its
// regular M files in byte order, each with its T file. False with a message
// in error when the folder cannot be read.
bool listRecordedFiles(const std::string& folder, std::vector<SRecordedFile>& files,
                       std::string& error);

// Recordings are only read: a read-only archive replays, and the recording
// is never put at risk. Only a regular file is a recording: a device or a
// FIFO under a recording's name would feed the readers without end (or hold
// the replay in the open); it is named to report (when given) and then
// skipped like a missing file. Leaves the stream closed when the file cannot
// be opened.
void openRecording(std::ifstream& stream, const std::string& path, const CRecordingReport& report);

// Names the lines longer than 1 MiB a reader discarded in the file at path
// (its count before and after reading it), when there were any.
void reportLongLines(std::size_t before, std::size_t after, const std::string& path,
                     const CRecordingReport& report);
