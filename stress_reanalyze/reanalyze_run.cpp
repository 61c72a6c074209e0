#include "stress_reanalyze/reanalyze_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/calendar.h"
#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/file_descriptor.h"
#include "common/interrupt_signal.h"
#include "common/process_handle.h"
#include "common/result_nodes.h"
#include "common/safe_open.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"
#include "stress_reanalyze/day_job.h"
#include "stress_reanalyze/day_plan.h"
#include "stress_reanalyze/day_worker.h"
#include "stress_reanalyze/reanalyze_progress.h"
#include "stress_reanalyze/run_ledger.h"
#include "stress_reanalyze/worker_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStoreChunk = 2048;  // records between looks at signals and workers
constexpr int kPollMs = 100;

enum class EDayState { kPending, kRunning, kComputed, kStored, kFailed };

struct CDayJob {
  SReportDay day;
  EDayState state = EDayState::kPending;
  std::optional<SFileCarry> startCarry;  // set for a redo
  SDayOutcome outcome;
  std::string failure;
};

struct CWorker {
  std::size_t job = 0;
  pid_t pid = -1;
  CProcessHandle handle;
};

// "qbx1_YYYY_MM" and "qbx1_YYYY_MM_DD_TirelS.trl" of a day, as the module names them.
std::string monthFolder(const std::string& day) {
  return reportMonthFolder(parseCalendarDate(day).value_or(SCalendarDate{}));
}
std::string protocolName(const std::string& day) {
  return reportFileStem(parseCalendarDate(day).value_or(SCalendarDate{})) +
         std::string(reportFileSuffix(true));
}

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

std::string clockText(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string localClock(std::int64_t stamp) {
  const auto time = static_cast<std::time_t>(stamp);
  std::tm local{};
  localtime_r(&time, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Day names as ranges of consecutive entries: "2024-03-08..2024-03-10, 2024-03-14".
std::string dayRanges(const std::vector<std::string>& days) {
  std::string text;
  for (std::size_t i = 0; i < days.size();) {
    std::size_t j = i;
    while (j + 1 < days.size() && localMidnight(days[j + 1]) - localMidnight(days[j]) <= 90000) ++j;
    if (!text.empty()) text += ", ";
    text += days[i];
    if (j > i) text += ".." + days[j];
    i = j + 1;
  }
  return text;
}

// Starts the program again as the worker of one day (worker_entry.h):
// the child runs nothing of the run but what it takes to exec, and the
// run's descriptors (the database's among them) close on exec. The pid, or
// -1 with error.
pid_t startWorker(const SDayJob& job, const std::string& stageFolder, std::string& error) {
  if (!writeDayJob(SDayStage{stageFolder}, job, error)) return -1;
  // Everything the child needs is made before the fork.
  std::string program = "stress_reanalyze";
  std::string argument = kDayWorkerArgument;
  std::string folder = stageFolder;
  char* const argv[] = {program.data(), argument.data(), folder.data(), nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A worker dies with the run, and on a terminal's Ctrl-C with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(kExitFailure);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv("/proc/self/exe", argv);
    ::_exit(kExitFailure);
  }
  if (pid < 0) error = std::string("cannot start a worker: ") + std::strerror(errno);
  return pid;
}

class CReanalysis {
 public:
  explicit CReanalysis(const SReanalyzeOptions& options) : options_(options) {}
  int run();

 private:
  bool prepare();
  bool refuseExisting();
  void startWorkers();
  void reapWorkers(int timeoutMs);
  void finishWorker(CWorker& worker);
  bool ensureCarryKnown(std::size_t file);
  void extendCarryChain();
  bool carryHolds(CDayJob& job);
  bool storeDay(CDayJob& job);
  void stopWorkers();
  void printSummary(double seconds) const;
  void leaveEventsAsTheyAre();
  std::string stageFolder(const CDayJob& job) const { return stageRoot_ + "/" + job.day.name; }

  const SReanalyzeOptions& options_;
  std::vector<SRecordedFile> files_;
  std::vector<CDayJob> jobs_;
  std::vector<CWorker> workers_;
  std::map<std::size_t, SFileCarry> carryIn_;  // what the run carries into a file
  std::map<std::size_t, std::vector<SFilePass>> passes_;
  std::size_t nextToStore_ = 0;
  int workerLimit_ = 1;
  std::string stageRoot_;
  std::string databasePath_;
  CFileDescriptor outFolder_;
  CFileDescriptor lock_;
  CRunLedger ledger_;
  CResultsWriter writer_;
  CProgressLine progress_;
  bool fatal_ = false;
  // Figures of the summary.
  std::int64_t storedSamples_ = 0;
  double readSeconds_ = 0.0;
  double computeSeconds_ = 0.0;
  double storeSeconds_ = 0.0;
  long peakWorkerKb_ = 0;
  int redone_ = 0;
};

bool CReanalysis::prepare() {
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
    CDayJob job;
    job.day = day;
    jobs_.push_back(job);
  }
  if (jobs_.empty()) {
    printDiagnosticLine("stress_reanalyze: the recording has no day in " + options_.firstDay +
                        ".." + options_.lastDay);
    return false;
  }
  if (!makePath(options_.outDir)) {
    printDiagnosticLine("stress_reanalyze: cannot make the output folder " + options_.outDir +
                        ": " + std::strerror(errno));
    return false;
  }
  // Everything below is made relative to the folder opened here, never
  // through a link; and a folder that another user owns or others may write
  // could hold such links, planted: refused before anything is written.
  outFolder_ = openFolder(options_.outDir);
  struct stat folder {};
  if (!outFolder_.valid() || ::fstat(outFolder_.get(), &folder) != 0) {
    printDiagnosticLine("stress_reanalyze: cannot open the output folder " + options_.outDir +
                        ": " + std::strerror(errno));
    return false;
  }
  if ((folder.st_uid != 0 && folder.st_uid != ::geteuid()) || (folder.st_mode & S_IWOTH) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    printDiagnosticLine("stress_reanalyze: " + options_.outDir + ": refused: owner uid " +
                        std::to_string(folder.st_uid) + ", mode " + mode +
                        " (it must belong to this user or root and not be writable by others)");
    return false;
  }
  // One run per output folder: two would interleave their days.
  lock_ = CFileDescriptor(::openat(outFolder_.get(), "reanalyze.lock",
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640));
  if (!lock_.valid() || ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    printDiagnosticLine("stress_reanalyze: " + options_.outDir +
                        " is in use by another run (or cannot be locked)");
    return false;
  }
  char* real = ::realpath(options_.recordingDir.c_str(), nullptr);
  const std::string recording = real != nullptr ? real : options_.recordingDir;
  std::free(real);
  const char* zone = std::getenv("TZ");
  const std::string identity = runIdentity(recording, zone != nullptr ? zone : "",
                                           options_.firstDay + ".." + options_.lastDay, files_);
  // --overwrite computes every planned day anew, whatever a ledger says.
  ledger_.open(options_.outDir, identity, !options_.overwrite);
  databasePath_ = options_.outDir + "/results.sqlite";
  if (!refuseExisting()) return false;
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
  std::vector<std::pair<std::int64_t, std::int64_t>> days;
  for (const CDayJob& job : jobs_) {
    if (job.state == EDayState::kPending) days.emplace_back(job.day.start, job.day.end);
  }
  writer_.replaceRanges(std::move(days));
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

// Days that hold a protocol or records in the output folder are written
// over only with --overwrite, or by the run that left them unfinished.
bool CReanalysis::refuseExisting() {
  std::set<std::string> stored;
  if (exists(databasePath_)) {
    CResultsReader reader;
    std::vector<SStoredDay> days;
    std::string error;
    if (!reader.open(databasePath_, error) || !reader.listDays(days, error)) {
      printDiagnosticLine("stress_reanalyze: " + error);
      return false;
    }
    for (const SStoredDay& day : days) stored.insert(day.day);
  }
  std::vector<std::string> taken;
  for (CDayJob& job : jobs_) {
    const std::string protocol =
        options_.outDir + "/" + monthFolder(job.day.name) + "/" + protocolName(job.day.name);
    // A finished day counts only while it still holds its rows and its
    // protocol (a day without samples has neither).
    if (ledger_.isDone(job.day.name) && (ledger_.doneSamples(job.day.name) == 0 ||
                                         (stored.count(job.day.name) != 0 && exists(protocol)))) {
      job.state = EDayState::kStored;
      continue;
    }
    if (stored.count(job.day.name) != 0 || exists(protocol)) taken.push_back(job.day.name);
  }
  if (taken.empty() || options_.overwrite || ledger_.resumed()) return true;
  printDiagnosticLine("stress_reanalyze: " + options_.outDir + " already holds results of " +
                      std::to_string(taken.size()) + " of these days (" + dayRanges(taken) +
                      "); --overwrite replaces them");
  return false;
}

void CReanalysis::startWorkers() {
  // A worker is another process from its start: it is never made while a
  // write transaction of the run is open.
  if (writer_.inBatch()) return;
  const std::size_t lookahead = nextToStore_ + 2 * static_cast<std::size_t>(workerLimit_);
  for (std::size_t index = nextToStore_; index < jobs_.size() && index < lookahead; ++index) {
    if (static_cast<int>(workers_.size()) >= workerLimit_) return;
    CDayJob& job = jobs_[index];
    if (job.state != EDayState::kPending) continue;
    // A carry the run already knows spares the worker the file before.
    const auto known = carryIn_.find(job.day.firstFile);
    if (!job.startCarry && known != carryIn_.end()) job.startCarry = known->second;
    const std::string folder = stageFolder(job);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (::mkdir(folder.c_str(), 0700) != 0) {
      job.state = EDayState::kFailed;
      job.failure = "cannot make " + folder + ": " + std::strerror(errno);
      continue;
    }
    std::string error;
    const pid_t pid = startWorker(SDayJob{files_, job.day, job.startCarry}, folder, error);
    if (pid < 0) {
      job.failure = error;
      job.state = EDayState::kFailed;
      fatal_ = true;
      return;
    }
    CWorker worker;
    worker.job = index;
    worker.pid = pid;
    worker.handle = CProcessHandle(pid);
    if (!worker.handle.valid()) {
      // Without a process descriptor the run could not see the worker end.
      job.failure = std::string("its worker cannot be watched (no process descriptor: ") +
                    std::strerror(errno) + ")";
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      job.state = EDayState::kFailed;
      fatal_ = true;
      return;
    }
    job.state = EDayState::kRunning;
    workers_.push_back(std::move(worker));
  }
}

void CReanalysis::finishWorker(CWorker& worker) {
  int status = 0;
  rusage usage{};
  while (::wait4(worker.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  peakWorkerKb_ = std::max(peakWorkerKb_, usage.ru_maxrss);
  CDayJob& job = jobs_[worker.job];
  const SDayStage stage{stageFolder(job)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kExitSuccess ||
      !readOutcome(stage.outcomePath(), job.outcome)) {
    job.state = EDayState::kFailed;
    job.failure = "its worker failed";
    return;
  }
  readSeconds_ += job.outcome.readSeconds;
  computeSeconds_ += job.outcome.computeSeconds;
  for (const SFilePass& pass : job.outcome.passes) passes_[pass.file].push_back(pass);
  job.state = EDayState::kComputed;
  extendCarryChain();
}

// Takes the chain of carries as far as the workers' passes tell it.
void CReanalysis::extendCarryChain() {
  if (carryIn_.empty()) return;
  for (auto last = std::prev(carryIn_.end());; last = std::prev(carryIn_.end())) {
    const auto passes = passes_.find(last->first);
    if (passes == passes_.end()) return;
    bool extended = false;
    for (const SFilePass& pass : passes->second) {
      if (pass.in == last->second) {
        carryIn_[last->first + 1] = pass.out;
        extended = true;
        break;
      }
    }
    if (!extended) return;
  }
}

void CReanalysis::reapWorkers(int timeoutMs) {
  if (workers_.empty()) return;
  std::vector<pollfd> waits;
  for (const CWorker& worker : workers_) waits.push_back({worker.handle.get(), POLLIN, 0});
  if (::poll(waits.data(), waits.size(), timeoutMs) <= 0) return;
  std::vector<CWorker> running;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (waits[i].revents != 0 || !workers_[i].handle.valid()) {
      finishWorker(workers_[i]);
    } else {
      running.push_back(std::move(workers_[i]));
    }
  }
  workers_ = std::move(running);
}

void CReanalysis::stopWorkers() {
  for (CWorker& worker : workers_) {
    worker.handle.signal(SIGKILL);
    int status = 0;
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    jobs_[worker.job].state = EDayState::kPending;
  }
  workers_.clear();
}

// The carry into `file` as the run has it: from the passes of the workers
// that read the file before from the right carry, else read here.
bool CReanalysis::ensureCarryKnown(std::size_t file) {
  if (carryIn_.count(file) != 0) return true;
  auto known = carryIn_.lower_bound(file);
  if (known == carryIn_.begin()) return false;
  --known;
  for (std::size_t index = known->first; index < file; ++index) {
    const SFileCarry& in = carryIn_.at(index);
    std::optional<SFileCarry> out;
    for (const SFilePass& pass : passes_[index]) {
      if (pass.in == in) out = pass.out;
    }
    if (!out) out = passFile(files_, index, in);
    carryIn_[index + 1] = *out;
  }
  return true;
}

// Whether the day started from what the run carries into its first file.
bool CReanalysis::carryHolds(CDayJob& job) {
  const std::size_t first = job.day.firstFile;
  if (!ensureCarryKnown(first)) return true;
  for (const SFilePass& pass : job.outcome.passes) {
    if (pass.file == first) return pass.in == carryIn_.at(first);
  }
  return false;
}

bool CReanalysis::storeDay(CDayJob& job) {
  const Clock::time_point started = Clock::now();
  const SDayStage stage{stageFolder(job)};
  const auto finish = [&](bool stored) {
    storeSeconds_ += std::chrono::duration<double>(Clock::now() - started).count();
    return stored;
  };
  if (job.outcome.interleaved) {
    job.failure =
        "its samples are not in one stretch of the recording (time stamps went back); "
        "the live pipeline writes such a day's protocol in pieces";
    return finish(false);
  }
  std::ifstream records(stage.recordsPath(), std::ios::binary);
  std::vector<CTirelOutputS> chunk(kStoreChunk);
  std::string error;
  std::int64_t stored = 0;
  while (records) {
    records.read(reinterpret_cast<char*>(chunk.data()),
                 static_cast<std::streamsize>(chunk.size() * sizeof(CTirelOutputS)));
    const auto count = static_cast<std::size_t>(records.gcount()) / sizeof(CTirelOutputS);
    for (std::size_t i = 0; i < count; ++i) {
      if (!writer_.append(chunk[i], error)) {
        job.failure = error;
        fatal_ = true;
        return finish(false);
      }
    }
    stored += static_cast<std::int64_t>(count);
    if (interruptRequested()) {
      writer_.rollback();
      return finish(false);
    }
    // Workers go on while the day is stored; new ones start after it.
    reapWorkers(0);
  }
  if (stored != job.outcome.samples) {
    writer_.rollback();
    job.failure = "its record file holds " + std::to_string(stored) + " of " +
                  std::to_string(job.outcome.samples) + " records";
    return finish(false);
  }
  if (!writer_.commit(error)) {
    job.failure = error;
    fatal_ = true;
    return finish(false);
  }
  if (job.outcome.samples > 0) {
    const std::string month = monthFolder(job.day.name);
    const std::string staged = stage.folder + "/" + month + "/" + protocolName(job.day.name);
    const std::string target = options_.outDir + "/" + month + "/" + protocolName(job.day.name);
    // The month folder is made and entered without following a link, as
    // the service does with its report files.
    const CFileDescriptor monthFolderFd = makeFolderAt(outFolder_, month);
    if (!monthFolderFd.valid() || ::renameat(AT_FDCWD, staged.c_str(), monthFolderFd.get(),
                                             protocolName(job.day.name).c_str()) != 0) {
      job.failure =
          "its protocol could not be put in place as " + target + ": " + std::strerror(errno);
      return finish(false);
    }
  }
  if (!ledger_.markDone(job.day.name, job.outcome.samples, error)) {
    job.failure = error;
    fatal_ = true;
    return finish(false);
  }
  std::ifstream notes(stage.notesPath());
  std::string line;
  while (std::getline(notes, line)) progress_.note(line);
  storedSamples_ += stored;
  std::error_code ignored;
  std::filesystem::remove_all(stage.folder, ignored);
  return finish(true);
}

void CReanalysis::printSummary(double seconds) const {
  const char* zone = std::getenv("TZ");
  printLine("re-analysed days (results in " + databasePath_ + "; time zone " +
            (zone != nullptr && *zone != '\0' ? zone : "of the system") + "):");
  printLine("  day         first     last      samples  over the limit (time in all) / marks");
  for (const CDayJob& job : jobs_) {
    const SDayOutcome& outcome = job.outcome;
    char head[96];
    std::string over;
    // Days finished by an earlier run, and days the recording only touches
    // without a sample, have no row.
    if (job.state == EDayState::kStored && outcome.samples == 0) continue;
    if (outcome.samples > 0) {
      std::snprintf(head, sizeof head, "  %s  %s  %s  %7lld  ", job.day.name.c_str(),
                    localClock(outcome.firstSec).c_str(), localClock(outcome.lastSec).c_str(),
                    static_cast<long long>(outcome.samples));
      for (std::size_t i = 0; i < outcome.overLimitSamples.size(); ++i) {
        if (outcome.overLimitSamples[i] == 0) continue;
        if (!over.empty()) over += ", ";
        over +=
            std::string(kResultNodes[i].sigmaRName) + " " +
            clockText(outcome.overLimitSamples[i] * std::max<std::int64_t>(1, outcome.stepSeconds));
      }
    } else {
      std::snprintf(head, sizeof head, "  %s  %-8s  %-8s  %7d  ", job.day.name.c_str(), "-", "-",
                    0);
    }
    if (over.empty()) over = "-";
    if (job.state == EDayState::kFailed) over += "  [NOT WRITTEN: " + job.failure + "]";
    if (job.state != EDayState::kStored && job.state != EDayState::kFailed) {
      over += "  [NOT COMPUTED]";
    }
    printLine(head + over);
  }
  const double rate = seconds > 0 ? static_cast<double>(storedSamples_) / seconds : 0.0;
  rusage self{};
  rusage children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  const auto cpu = [](const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  char figures[512];
  std::snprintf(figures, sizeof figures,
                "%lld samples in %.1f s: %.0f samples per second; workers: reading %.1f s, "
                "computing %.1f s (%.1f CPU s); storing %.1f s (the run's CPU %.1f s); "
                "peak memory per worker %.1f MB",
                static_cast<long long>(storedSamples_), seconds, rate, readSeconds_,
                computeSeconds_, cpu(children), storeSeconds_, cpu(self),
                static_cast<double>(peakWorkerKb_) / 1024.0);
  printLine(figures);
  if (redone_ > 0) printLine(std::to_string(redone_) + " day(s) redone from the run's carry");
  printLine("protocols in " + options_.outDir + "/qbx1_YYYY_MM/");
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
  workerLimit_ = options_.workers > 0
                     ? options_.workers
                     : std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
  std::size_t toDo = 0;
  for (const CDayJob& job : jobs_) toDo += job.state == EDayState::kPending ? 1 : 0;
  printLine("stress_reanalyze: " + std::to_string(toDo) + " of " + std::to_string(jobs_.size()) +
            " report days to compute from " + std::to_string(files_.size()) + " recorded days, " +
            std::to_string(workerLimit_) + " workers");
  // The first file read is read from a fresh reader, as the replay starts.
  for (const CDayJob& job : jobs_) {
    if (job.state != EDayState::kPending) continue;
    carryIn_[carryStartFile(files_, job.day.firstFile)] = SFileCarry{};
    break;
  }
  const Clock::time_point started = Clock::now();
  progress_.start(toDo);
  bool failed = false;
  while (nextToStore_ < jobs_.size() && !interruptRequested() && !fatal_) {
    CDayJob& job = jobs_[nextToStore_];
    if (job.state == EDayState::kStored) {
      ++nextToStore_;
      continue;
    }
    startWorkers();
    if (job.state == EDayState::kFailed) {
      failed = true;
      progress_.note("day " + job.day.name + " not written: " + job.failure);
      ++nextToStore_;
      continue;
    }
    if (job.state != EDayState::kComputed) {
      reapWorkers(kPollMs);
      continue;
    }
    if (!carryHolds(job)) {
      // The file before the day handed on another carry than the run does.
      job.startCarry = carryIn_.at(job.day.firstFile);
      job.state = EDayState::kPending;
      ++redone_;
      continue;
    }
    if (storeDay(job)) {
      job.state = EDayState::kStored;
      progress_.dayDone(job.day.name, job.outcome.samples);
      stopAfterLastDayForTests(nextToStore_ + 1 == jobs_.size());
    } else if (!interruptRequested()) {
      job.state = EDayState::kFailed;
      failed = true;
      progress_.note("day " + job.day.name + " not written: " + job.failure);
    }
    if (!interruptRequested()) ++nextToStore_;
  }
  stopWorkers();
  progress_.end();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::error_code ignored;
  std::filesystem::remove_all(stageRoot_, ignored);
  printSummary(seconds);
  std::vector<std::string> unfinished;
  for (const CDayJob& job : jobs_) {
    if (job.state != EDayState::kStored) unfinished.push_back(job.day.name);
  }
  std::string error;
  // A stop that came once every day was stored interrupted nothing: the
  // run ends as a complete one and only says it was asked to stop.
  const bool complete = unfinished.empty() && !failed && !fatal_;
  if (interruptRequested() && complete) {
    printLine("stress_reanalyze: asked to stop after every day was written");
  }
  if (interruptRequested() && !complete) {
    // Not the end of the data: the rerun carries the active events on.
    if (!writer_.suspend(error)) printDiagnosticLine("stress_reanalyze: " + error);
    printLine("stress_reanalyze: interrupted; not finished: " +
              (unfinished.empty() ? std::string("none") : dayRanges(unfinished)) +
              " (the same command finishes them)");
    return 128 + requestedInterruptSignal();
  }
  // The data stored ends here, every day written or not: its stretches
  // still over the limit end as end_of_data, as the recorder's do when its
  // queue closes (a day filled in later joins them on again).
  const bool finished = writer_.finish(error);
  if (!finished) printDiagnosticLine("stress_reanalyze: " + error);
  if (failed || fatal_ || !unfinished.empty()) {
    printLine("stress_reanalyze: not every day was written: " + dayRanges(unfinished));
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
