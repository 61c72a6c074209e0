#include "stress_reanalyze/day_worker.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/queue_records.h"
#include "input_provider/block_pairing.h"
#include "input_provider/day_files.h"
#include "service/reports/report_manager.h"
#include "service/stress/stress_module.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

SFileCarry carryOf(const SRunReaders& readers) { return {readers.m.carry(), readers.t.carry()}; }

void restore(SRunReaders& readers, const SFileCarry& carry) {
  readers.m.restore(carry.m);
  readers.t.restore(carry.t);
}

// Reads one file pair through the replay's pairing, handing each sample to
// visit; report lines go to notes when given.
template <typename Visit>
void readFile(SRunReaders& readers, const SRecordedFile& file, std::vector<std::string>* notes,
              Visit&& visit) {
  CRecordingReport report;
  if (notes != nullptr) report = [notes](const std::string& line) { notes->push_back(line); };
  std::ifstream fileM;
  std::ifstream fileT;
  openRecording(fileM, file.pathM, report);
  openRecording(fileT, file.pathT, report);
  const std::size_t longM = readers.m.discardedLongLines();
  const std::size_t longT = readers.t.discardedLongLines();
  CDayPairing pairing(readers.m, readers.t, fileM, fileT, file.pathM, file.pathT, file.date,
                      report);
  CTirelInput input{};
  while (pairing.next(input)) visit(input);
  pairing.finish();
  reportLongLines(longM, readers.m.discardedLongLines(), file.pathM, report);
  reportLongLines(longT, readers.t.discardedLongLines(), file.pathT, report);
}

// A file that cannot be examined counts as empty, which lets carryStartFile step back past missing
// recordings.
bool holdsNothing(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) != 0 || status.st_size == 0;
}

}  // namespace

std::size_t carryStartFile(const std::vector<SRecordedFile>& files, std::size_t firstFile) {
  // Nothing comes before file 0, and the unsigned subtraction below would wrap around.
  if (firstFile == 0) return 0;
  // One empty half of a pair is enough to step back: for firstFile = 5 with an empty T file at 4,
  // reading starts at 3 if both files there hold data. The search ends at file 0 whatever it
  // holds.
  std::size_t from = firstFile - 1;
  while (from > 0 && (holdsNothing(files[from].pathM) || holdsNothing(files[from].pathT))) --from;
  return from;
}

SFileCarry passFile(const std::vector<SRecordedFile>& files, std::size_t file,
                    const SFileCarry& in) {
  SRunReaders readers;
  restore(readers, in);
  readFile(readers, files[file], nullptr, [](const CTirelInput&) {});
  return carryOf(readers);
}

bool computeDay(const std::vector<SRecordedFile>& files, const SReportDay& day,
                const std::optional<SFileCarry>& startCarry, const SDayStage& stage,
                std::string& error) {
  SDayOutcome outcome;
  std::vector<std::string> notes;
  std::ofstream records(stage.recordsPath(), std::ios::binary | std::ios::trunc);
  if (!records) {
    error = "cannot write " + stage.recordsPath() + ": " + std::strerror(errno);
    return false;
  }

  SRunReaders readers;
  std::size_t from = day.firstFile;
  if (startCarry) {
    restore(readers, *startCarry);
  } else {
    from = carryStartFile(files, from);
  }
  {
    // The module writes the day's protocol when it is destroyed, as the
    // service does at the day change.
    CReportManager clock;
    CStressModule module(true, {stage.folder}, &clock, PointRetention::Lean);
    CTirelOutput result{};
    CTirelOutputS record{};
    bool left = false;  // samples of another day came after the day's
    double busy = 0.0;
    const Clock::time_point started = Clock::now();
    for (std::size_t index = from; index <= day.lastFile; ++index) {
      SFilePass pass;
      pass.file = index;
      pass.in = carryOf(readers);
      const bool computes = index >= day.firstFile;
      std::vector<std::string>* fileNotes =
          computes && day.ownsFile && index == day.ownFile ? &notes : nullptr;
      readFile(readers, files[index], fileNotes, [&](const CTirelInput& input) {
        if (!computes) return;
        const std::time_t stamp = input.time.tv_sec;
        if (stamp < day.start || stamp >= day.end) {
          left = left || outcome.samples > 0;
          return;
        }
        if (left) outcome.interleaved = true;
        const Clock::time_point sampleStart = Clock::now();
        result.time = input.time;
        clock.updateCurrentTime(input.time);
        module.run(input, &result);
        GetOutputS(record, result);
        records.write(reinterpret_cast<const char*>(&record), sizeof record);
        ++outcome.samples;
        busy += secondsSince(sampleStart);
      });
      pass.out = carryOf(readers);
      outcome.passes.push_back(pass);
    }
    outcome.computeSeconds = busy;
    outcome.readSeconds = secondsSince(started) - busy;
  }
  records.flush();
  if (!records) {
    error = "cannot write " + stage.recordsPath() + ": " + std::strerror(errno);
    return false;
  }
  records.close();
  std::ofstream notesFile(stage.notesPath(), std::ios::trunc);
  for (const std::string& line : notes) notesFile << line << '\n';
  notesFile.flush();
  if (!notesFile || !writeOutcome(stage.outcomePath(), outcome)) {
    error = "cannot write into " + stage.folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool writeOutcome(const std::string& path, const SDayOutcome& outcome) {
  std::ofstream out(path + ".part", std::ios::trunc);
  out << "samples " << outcome.samples << "\ninterleaved " << outcome.interleaved << "\nread "
      << outcome.readSeconds << "\ncompute " << outcome.computeSeconds << '\n';
  for (const SFilePass& pass : outcome.passes) {
    out << "pass " << pass.file;
    for (const SFileCarry* carry : {&pass.in, &pass.out}) {
      out << ' ' << carry->m.seconds << ' ' << carry->m.pendingHeader << ' ' << carry->t.seconds
          << ' ' << carry->t.pendingHeader;
    }
    out << '\n';
  }
  out.flush();
  if (!out) return false;
  out.close();
  // Its presence says the day was computed: it appears whole or not at all.
  return std::rename((path + ".part").c_str(), path.c_str()) == 0;
}

bool readOutcome(const std::string& path, SDayOutcome& outcome) {
  std::ifstream in(path);
  if (!in) return false;
  outcome = SDayOutcome{};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "samples") fields >> outcome.samples;
    if (key == "interleaved") fields >> outcome.interleaved;
    if (key == "read") fields >> outcome.readSeconds;
    if (key == "compute") fields >> outcome.computeSeconds;
    if (key == "pass") {
      SFilePass pass;
      fields >> pass.file;
      for (SFileCarry* carry : {&pass.in, &pass.out}) {
        fields >> carry->m.seconds >> carry->m.pendingHeader >> carry->t.seconds >>
            carry->t.pendingHeader;
      }
      outcome.passes.push_back(pass);
    }
    if (fields.fail()) return false;
  }
  return true;
}
