#include "stress_reanalyze/day_store.h"

#include <fcntl.h>
#include <cstdio>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/calendar.h"
#include "common/interrupt_signal.h"
#include "common/queue_records.h"
#include "common/safe_open.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStoreChunk = 2048;  // records between looks at signals and workers

SCalendarDate dateOf(const std::string& day) {
  return parseCalendarDate(day).value_or(SCalendarDate{});
}

}  // namespace

std::string protocolPath(const std::string& day) { return reportFilePath(dateOf(day)); }

EDayStored CDayStore::store(const SReportDay& day, const SDayOutcome& outcome,
                            const SDayStage& stage, const std::function<void()>& betweenChunks,
                            std::string& failure) {
  const Clock::time_point started = Clock::now();
  const auto took = [&](EDayStored stored) {
    storeSeconds_ += std::chrono::duration<double>(Clock::now() - started).count();
    return stored;
  };
  if (outcome.interleaved) {
    failure =
        "its samples are not in one stretch of the recording (time stamps went back); "
        "the live pipeline writes such a day's protocol in pieces";
    return took(EDayStored::kNotWritten);
  }
  const EDayStored records = storeRecords(outcome, stage, betweenChunks, failure);
  if (records != EDayStored::kStored) return took(records);
  if (outcome.samples > 0 && !placeProtocol(day, stage, failure)) {
    return took(EDayStored::kNotWritten);
  }
  if (!ledger_.markDone(day.name, outcome.samples, failure)) {
    return took(EDayStored::kRunCannotGoOn);
  }
  std::ifstream notes(stage.notesPath());
  std::string line;
  while (std::getline(notes, line)) progress_.note(line);
  storedSamples_ += outcome.samples;
  std::error_code ignored;
  std::filesystem::remove_all(stage.folder, ignored);
  return took(EDayStored::kStored);
}

EDayStored CDayStore::storeRecords(const SDayOutcome& outcome, const SDayStage& stage,
                                   const std::function<void()>& betweenChunks,
                                   std::string& failure) {
  std::ifstream records(stage.recordsPath(), std::ios::binary);
  std::vector<CTirelOutputS> chunk(kStoreChunk);
  std::int64_t stored = 0;
  while (records) {
    records.read(reinterpret_cast<char*>(chunk.data()),
                 static_cast<std::streamsize>(chunk.size() * sizeof(CTirelOutputS)));
    const auto count = static_cast<std::size_t>(records.gcount()) / sizeof(CTirelOutputS);
    for (std::size_t i = 0; i < count; ++i) {
      if (!writer_.append(chunk[i], failure)) return EDayStored::kRunCannotGoOn;
    }
    stored += static_cast<std::int64_t>(count);
    if (interruptRequested()) {
      writer_.rollback();
      return EDayStored::kInterrupted;
    }
    // Workers go on while the day is stored; new ones start after it.
    betweenChunks();
  }
  if (stored != outcome.samples) {
    writer_.rollback();
    failure = "its record file holds " + std::to_string(stored) + " of " +
              std::to_string(outcome.samples) + " records";
    return EDayStored::kNotWritten;
  }
  if (!writer_.commit(failure)) return EDayStored::kRunCannotGoOn;
  return EDayStored::kStored;
}

// The month folder is made and entered without following a link, as the
// service does with its report files.
bool CDayStore::placeProtocol(const SReportDay& day, const SDayStage& stage, std::string& failure) {
  const SCalendarDate date = dateOf(day.name);
  const std::string month = reportMonthFolder(date);
  const std::string name = reportFileName(date);
  const std::string staged = stage.folder + "/" + month + "/" + name;
  const CFileDescriptor monthFolder = makeFolderAt(outFolder_, month);
  if (!monthFolder.valid() ||
      ::renameat(AT_FDCWD, staged.c_str(), monthFolder.get(), name.c_str()) != 0) {
    failure = "its protocol could not be put in place as " + outDir_ + "/" + month + "/" + name +
              ": " + std::strerror(errno);
    return false;
  }
  return true;
}
