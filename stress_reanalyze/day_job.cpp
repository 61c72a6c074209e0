/*
 * Writes and reads the text file that carries one day's work to a worker process. Each line starts
 * with a key: "day", an optional "carry", then one "file" entry per recording. Both functions must
 * keep the same field order, since values are told apart by position alone.
 */
#include "stress_reanalyze/day_job.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

std::string dayJobPath(const SDayStage& stage) { return stage.folder + "/job.txt"; }

bool writeDayJob(const SDayStage& stage, const SDayJob& job, std::string& error) {
  std::ofstream out(dayJobPath(stage), std::ios::trunc);
  const SReportDay& day = job.day;
  out << "day " << day.name << ' ' << day.start << ' ' << day.end << ' ' << day.firstFile << ' '
      << day.lastFile << ' ' << day.ownFile << ' ' << day.ownsFile << '\n';
  if (job.startCarry) {
    out << "carry " << job.startCarry->m.seconds << ' ' << job.startCarry->m.pendingHeader << ' '
        << job.startCarry->t.seconds << ' ' << job.startCarry->t.pendingHeader << '\n';
  }
  // Each path gets a line of its own, so it may hold spaces; a line break inside one would shift
  // all that follows.
  for (const SRecordedFile& file : job.files) {
    for (const std::string* path : {&file.pathM, &file.pathT}) {
      if (path->find('\n') != std::string::npos) {
        error = "a recording path holds a line break: " + *path;
        return false;
      }
    }
    out << "file " << file.date << '\n' << file.pathM << '\n' << file.pathT << '\n';
  }
  out.flush();
  // Also catches a failed open: output to a failed stream does nothing and leaves the failure set.
  if (!out) {
    error = "cannot write " + dayJobPath(stage) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool readDayJob(const SDayStage& stage, SDayJob& job, std::string& error) {
  std::ifstream in(dayJobPath(stage));
  job = SDayJob{};
  bool haveDay = false;
  std::string line;
  while (in && std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "day") {
      SReportDay& day = job.day;
      fields >> day.name >> day.start >> day.end >> day.firstFile >> day.lastFile >> day.ownFile >>
          day.ownsFile;
      haveDay = !fields.fail();
    } else if (key == "carry") {
      SFileCarry carry;
      fields >> carry.m.seconds >> carry.m.pendingHeader >> carry.t.seconds >>
          carry.t.pendingHeader;
      if (fields.fail()) break;
      job.startCarry = carry;
    } else if (key == "file") {
      SRecordedFile file;
      fields >> file.date;
      // The two paths are taken from the file itself, not from the fields of the key's line.
      if (fields.fail() || !std::getline(in, file.pathM) || !std::getline(in, file.pathT)) break;
      job.files.push_back(file);
    } else {
      break;
    }
  }
  // An unknown key or a bad field leaves the loop before the end of the file, which eof() shows.
  // The last test catches a short list: lastFile = 3 needs at least four files.
  if (!haveDay || !in.eof() || job.day.lastFile >= job.files.size()) {
    error = "cannot read the day's job " + dayJobPath(stage);
    return false;
  }
  return true;
}
