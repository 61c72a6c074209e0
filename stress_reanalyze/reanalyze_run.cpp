#include "stress_reanalyze/reanalyze_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/calendar.h"
#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/file_descriptor.h"
#include "common/interrupt_signal.h"
#include "result_recorder/results_writer.h"
#include "stress_reanalyze/carry_chain.h"
#include "stress_reanalyze/day_job.h"
#include "stress_reanalyze/day_plan.h"
#include "stress_reanalyze/day_store.h"
#include "stress_reanalyze/day_worker.h"
#include "stress_reanalyze/reanalyze_progress.h"
#include "stress_reanalyze/run_ledger.h"
#include "stress_reanalyze/run_refusal.h"
#include "stress_reanalyze/run_summary.h"
#include "stress_reanalyze/worker_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;

enum class EDayState { kPending, kRunning, kComputed, kStored, kFailed };

// A planned day as the run takes it through its states.
struct SPlannedDay {
  SReportDay day;
  EDayState state = EDayState::kPending;
  std::optional<SFileCarry> startCarry;  // set for a redo
  SDayOutcome outcome;
  std::string failure;
};

int workerLimit(const SReanalyzeOptions& options) {
  return options.workers > 0 ? options.workers
                             : std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

#ifdef STRESS_REANALYZE_TEST_HOOKS
// Test builds only: with STRESS_REANALYZE_TEST_STOP_AFTER_LAST_DAY set, the
// run sends itself SIGINT right after it stored the last day, the moment a
// user's Ctrl-C can otherwise only hit by chance.
void stopAfterLastDayForTests(bool lastDay) {
  if (lastDay && std::getenv("STRESS_REANALYZE_TEST_STOP_AFTER_LAST_DAY") != nullptr) {
    std::raise(SIGINT);
  }
}
#else
void stopAfterLastDayForTests(bool) {}
#endif

// The run: plans the days, keeps the workers computing the days ahead of
// the next one to store, and stores the days in order.
class CReanalysis {
 public:
  explicit CReanalysis(const SReanalyzeOptions& options)
      : options_(options),
        pool_(workerLimit(options)),
        chain_(
            [this](std::size_t file, const SFileCarry& in) { return passFile(files_, file, in); }),
        store_(writer_, ledger_, progress_, outFolder_, options.outDir) {}
  int run();

 private:
  bool planDays();
  bool prepare();
  void startWorkers();
  void takeEndedWorkers(int timeoutMs);
  void takeOutcome(const SWorkerEnd& end);
  bool storeNextDay();
  void noteNotWritten(SPlannedDay& day);
  int endRun(double seconds);
  void leaveEventsAsTheyAre();
  std::string stageFolder(const SPlannedDay& day) const { return stageRoot_ + "/" + day.day.name; }

  const SReanalyzeOptions& options_;
  std::vector<SRecordedFile> files_;
  std::vector<SPlannedDay> days_;
  std::size_t nextToStore_ = 0;
  std::string stageRoot_;
  std::string databasePath_;
  CFileDescriptor outFolder_;
  CFileDescriptor lock_;
  CRunLedger ledger_;
  CResultsWriter writer_;
  CProgressLine progress_;
  CWorkerPool pool_;
  CCarryChain chain_;
  CDayStore store_;
  bool notWritten_ = false;  // a day was not written: the run goes on
  bool cannotGoOn_ = false;  // workers, the database or the ledger failed: the run ends
  SRunFigures figures_;
};

// The recording's files and the report days they reach.
bool CReanalysis::planDays() {
  struct stat status;
  if (::stat(options_.recordingDir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    printDiagnosticLine("stress_reanalyze: " + options_.recordingDir + " is not a folder");
    return false;
  }
  std::string error;
  if (!listRecordedFiles(options_.recordingDir, files_, error)) {
    printDiagnosticLine("stress_reanalyze: " + error);
    return false;
  }
  if (files_.empty()) {
    printDiagnosticLine("stress_reanalyze: no recorded days (qbx1*M.stress) in " +
                        options_.recordingDir);
    return false;
  }
  for (const SReportDay& day : planReportDays(files_, options_.firstDay, options_.lastDay)) {
    SPlannedDay planned;
    planned.day = day;
    days_.push_back(planned);
  }
  if (days_.empty()) {
    printDiagnosticLine("stress_reanalyze: the recording has no day in " + options_.firstDay +
                        ".." + options_.lastDay);
    return false;
  }
  return true;
}

bool CReanalysis::prepare() {
  if (!planDays()) return false;
  outFolder_ = openOutputFolder(options_.outDir);
  if (!outFolder_.valid()) return false;
  lock_ = lockOutputFolder(outFolder_, options_.outDir);
  if (!lock_.valid()) return false;
  char* real = ::realpath(options_.recordingDir.c_str(), nullptr);
  const std::string recording = real != nullptr ? real : options_.recordingDir;
  std::free(real);
  const char* zone = std::getenv("TZ");
  const std::string identity = runIdentity(recording, zone != nullptr ? zone : "",
                                           options_.firstDay + ".." + options_.lastDay, files_);
  // --overwrite computes every planned day anew, whatever a ledger says.
  ledger_.open(options_.outDir, identity, !options_.overwrite);
  databasePath_ = options_.outDir + "/results.sqlite";
  std::vector<SReportDay> planned;
  for (const SPlannedDay& day : days_) planned.push_back(day.day);
  std::vector<bool> done;
  if (!checkStoredDays(options_.outDir, databasePath_, planned, ledger_, options_.overwrite,
                       done)) {
    return false;
  }
  for (std::size_t i = 0; i < days_.size(); ++i) {
    if (done[i]) days_[i].state = EDayState::kStored;
  }
  std::string error;
  if (!ledger_.begin(error)) {
    printDiagnosticLine("stress_reanalyze: " + error);
    return false;
  }
  // A rerun of an interrupted run continues its stretches over the limit:
  // the interrupted one left them active (suspend()), and its days follow
  // on in time, so the tracker's own rules decide whether they go on.
  const bool opened = ledger_.resumed() ? writer_.openToContinue(databasePath_, error)
                                        : writer_.open(databasePath_, error);
  if (!opened) {
    printDiagnosticLine("stress_reanalyze: " + error);
    return false;
  }
  // The writer keeps a row already stored and sets the new one apart, so
  // each day computed here replaces what is stored of it (--overwrite, or
  // what a run killed in it left), in the transaction that stores it: a
  // day not written keeps its rows.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (const SPlannedDay& day : days_) {
    if (day.state == EDayState::kPending) spans.emplace_back(day.day.start, day.day.end);
  }
  writer_.replaceRanges(std::move(spans));
  stageRoot_ = options_.outDir + "/.reanalyze_stage";
  std::error_code ignored;
  std::filesystem::remove_all(stageRoot_, ignored);
  if (::mkdir(stageRoot_.c_str(), 0700) != 0) {
    printDiagnosticLine("stress_reanalyze: cannot make " + stageRoot_ + ": " +
                        std::strerror(errno));
    return false;
  }
  return true;
}

void CReanalysis::startWorkers() {
  // A worker is another process from its start: it is never made while a
  // write transaction of the run is open.
  if (writer_.inBatch()) return;
  const std::size_t lookahead = nextToStore_ + 2 * static_cast<std::size_t>(pool_.limit());
  for (std::size_t index = nextToStore_; index < days_.size() && index < lookahead; ++index) {
    if (pool_.full()) return;
    SPlannedDay& day = days_[index];
    if (day.state != EDayState::kPending) continue;
    // A carry the run already knows spares the worker the file before.
    if (!day.startCarry) day.startCarry = chain_.carryInto(day.day.firstFile);
    const std::string folder = stageFolder(day);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (::mkdir(folder.c_str(), 0700) != 0) {
      day.state = EDayState::kFailed;
      day.failure = "cannot make " + folder + ": " + std::strerror(errno);
      continue;
    }
    if (!pool_.start(index, SDayJob{files_, day.day, day.startCarry}, folder, day.failure)) {
      day.state = EDayState::kFailed;
      cannotGoOn_ = true;
      return;
    }
    day.state = EDayState::kRunning;
  }
}

void CReanalysis::takeEndedWorkers(int timeoutMs) {
  for (const SWorkerEnd& end : pool_.reap(timeoutMs)) takeOutcome(end);
}

void CReanalysis::takeOutcome(const SWorkerEnd& end) {
  SPlannedDay& day = days_[end.job];
  const SDayStage stage{stageFolder(day)};
  if (!end.exitedCleanly || !readOutcome(stage.outcomePath(), day.outcome)) {
    day.state = EDayState::kFailed;
    day.failure = "its worker failed";
    return;
  }
  figures_.readSeconds += day.outcome.readSeconds;
  figures_.computeSeconds += day.outcome.computeSeconds;
  chain_.addPasses(day.outcome.passes);
  day.state = EDayState::kComputed;
}

void CReanalysis::noteNotWritten(SPlannedDay& day) {
  day.state = EDayState::kFailed;
  notWritten_ = true;
  progress_.note("day " + day.day.name + " not written: " + day.failure);
}

// One step on the next day to store: it waits for its worker, is redone,
// stored, or named as not written. True when the run moves on to the day
// after.
bool CReanalysis::storeNextDay() {
  SPlannedDay& day = days_[nextToStore_];
  if (day.state == EDayState::kStored) return true;
  startWorkers();
  if (day.state == EDayState::kFailed) {
    noteNotWritten(day);
    return true;
  }
  if (day.state != EDayState::kComputed) {
    takeEndedWorkers(kPollMs);
    return false;
  }
  if (!chain_.startedFromRunCarry(day.day.firstFile, day.outcome.passes)) {
    // The file before the day handed on another carry than the run does.
    day.startCarry = chain_.carryInto(day.day.firstFile);
    day.state = EDayState::kPending;
    ++figures_.redone;
    return false;
  }
  const EDayStored stored = store_.store(
      day.day, day.outcome, SDayStage{stageFolder(day)}, [this] { takeEndedWorkers(0); },
      day.failure);
  if (stored == EDayStored::kRunCannotGoOn) cannotGoOn_ = true;
  if (stored == EDayStored::kStored) {
    day.state = EDayState::kStored;
    progress_.dayDone(day.day.name, day.outcome.samples);
    stopAfterLastDayForTests(nextToStore_ + 1 == days_.size());
  } else if (!interruptRequested()) {
    noteNotWritten(day);
  }
  return !interruptRequested();
}

int CReanalysis::run() {
  if (!prepare()) {
    leaveEventsAsTheyAre();
    return kExitFailure;
  }
  if (!installInterruptHandler()) {
    printErrorLine("stress_reanalyze: cannot handle signals: ", errno);
    leaveEventsAsTheyAre();
    return kExitFailure;
  }
  const auto toDo = static_cast<std::size_t>(
      std::count_if(days_.begin(), days_.end(),
                    [](const SPlannedDay& day) { return day.state == EDayState::kPending; }));
  printLine("stress_reanalyze: " + std::to_string(toDo) + " of " + std::to_string(days_.size()) +
            " report days to compute from " + std::to_string(files_.size()) + " recorded days, " +
            std::to_string(pool_.limit()) + " workers");
  // The first file read is read from a fresh reader, as the replay starts.
  const auto first = std::find_if(days_.begin(), days_.end(), [](const SPlannedDay& day) {
    return day.state == EDayState::kPending;
  });
  if (first != days_.end()) chain_.startAt(carryStartFile(files_, first->day.firstFile));
  const Clock::time_point started = Clock::now();
  progress_.start(toDo);
  while (nextToStore_ < days_.size() && !interruptRequested() && !cannotGoOn_) {
    if (storeNextDay()) ++nextToStore_;
  }
  for (const std::size_t index : pool_.stopAll()) days_[index].state = EDayState::kPending;
  progress_.end();
  return endRun(std::chrono::duration<double>(Clock::now() - started).count());
}

// The table and figures, then the run's end: the events finished or, for a
// run a signal stopped before every day was written, suspended.
int CReanalysis::endRun(double seconds) {
  std::error_code ignored;
  std::filesystem::remove_all(stageRoot_, ignored);
  std::vector<STableDayMarks> table;
  std::vector<std::string> unfinished;
  for (const SPlannedDay& day : days_) {
    if (day.state != EDayState::kStored) unfinished.push_back(day.day.name);
    // A day the recording only touches without a sample has no row.
    if (day.state == EDayState::kStored && ledger_.doneSamples(day.day.name) == 0) continue;
    const auto local = parseLocalDay(day.day.name);
    if (!local) continue;
    STableDayMarks entry{*local, {}};
    if (day.state == EDayState::kFailed) entry.marks.push_back("NOT WRITTEN: " + day.failure);
    if (day.state != EDayState::kStored && day.state != EDayState::kFailed) {
      entry.marks.push_back("NOT COMPUTED");
    }
    table.push_back(entry);
  }
  figures_.seconds = seconds;
  figures_.storedSamples = store_.storedSamples();
  figures_.storeSeconds = store_.storeSeconds();
  figures_.peakWorkerKb = pool_.peakMemoryKb();
  printRunSummary(databasePath_, options_.outDir, table, figures_);
  std::string error;
  // A stop that came once every day was stored interrupted nothing: the
  // run ends as a complete one and only says it was asked to stop.
  const bool complete = unfinished.empty() && !notWritten_ && !cannotGoOn_;
  if (interruptRequested() && complete) {
    printLine("stress_reanalyze: asked to stop after every day was written");
  }
  if (interruptRequested() && !complete) {
    // Not the end of the data: the rerun carries the active events on.
    if (!writer_.suspend(error)) printDiagnosticLine("stress_reanalyze: " + error);
    printLine("stress_reanalyze: interrupted; not finished: " +
              (unfinished.empty() ? std::string("none") : dayRangesText(unfinished)) +
              " (the same command finishes them)");
    return 128 + requestedInterruptSignal();
  }
  // The data stored ends here, every day written or not: its stretches
  // still over the limit end as end_of_data, as the recorder's do when its
  // queue closes (a day filled in later joins them on again).
  const bool finished = writer_.finish(error);
  if (!finished) printDiagnosticLine("stress_reanalyze: " + error);
  if (!complete) {
    printLine("stress_reanalyze: not every day was written: " + dayRangesText(unfinished));
    return kExitFailure;
  }
  return finished ? kExitSuccess : kExitFailure;
}

// A run that stopped before it stored anything leaves the events of the
// database as it found them.
void CReanalysis::leaveEventsAsTheyAre() {
  std::string error;
  if (!writer_.path().empty() && !writer_.suspend(error)) {
    printDiagnosticLine("stress_reanalyze: " + error);
  }
}

}  // namespace

int runReanalysis(const SReanalyzeOptions& options) {
  if (!options.zone.empty()) {
    ::setenv("TZ", options.zone.c_str(), 1);
    ::tzset();
  }
  CReanalysis reanalysis(options);
  return reanalysis.run();
}
