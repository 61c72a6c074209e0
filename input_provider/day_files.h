// The two files of a recorded day, as the replay and its check open them.
#pragma once

#include <fstream>
#include <string>

// The T file of a day is its M file with the name's ending swapped; only the
// ending is replaced, so a folder name holding "M.stress" changes nothing.
std::string pairedTPath(const std::string& mPath);

// Recordings are only read: a read-only archive replays, and the recording
// is never put at risk. Only a regular file is a recording: a device or a
// FIFO under a recording's name would feed the readers without end (or hold
// the replay in the open); it is named and then skipped like a missing file.
// Leaves the stream closed when the file cannot be opened.
void openRecording(std::ifstream& stream, const std::string& path);
