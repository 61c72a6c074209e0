// Writes a recorded plant day as the pair of text files the replay program
// reads: qbx1_YYYY_MM_DDM.stress (49 sensors per sample) and
// qbx1_YYYY_MM_DDT.stress (13 sensors per sample).
//
// Each sample is one block: a header line with the seconds from the start of
// the day, then one "CODE;value" line per sensor (M lines carry the plant's
// "_XQ01" suffix). A missing reading is a missing line; an unreadable one is
// written "nan".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CRecordingOptions {
  std::string folder;
  int days = 2;
  long stepSeconds = 1;  // 1..86400
  int year = 2024;       // date of the first day
  int month = 3;
  int day = 7;
  std::uint64_t seed = 1;
  double noiseLevel = 0.0;  // added sensor noise, 1 = a real plant's (plant_model.h)
};

// Writes every day's file pair into options.folder (which must exist).
// False with what failed in `error`; paths of the files written are appended
// to `written` either way.
bool writeRecording(const CRecordingOptions& options, std::vector<std::string>& written,
                    std::string& error);

// "qbx1_2024_03_07" for the given day of the recording (0 = the first).
std::string recordingDayPrefix(const CRecordingOptions& options, int dayIndex);
