#include "stress_view/database_watcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/calendar.h"
#include "result_recorder/event_time.h"

namespace {

double rowTime(const SResultRow& row) {
  return static_cast<double>(row.sec) + static_cast<double>(row.nsec) * 1e-9;
}

bool after(const SResultRow& row, const SResultRow& other) {
  return row.sec > other.sec || (row.sec == other.sec && row.nsec > other.nsec);
}

bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameRow(const SResultRow& a, const SResultRow& b) {
  if (a.sec != b.sec || a.nsec != b.nsec) return false;
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeValues& x = a.nodes[n];
    const SNodeValues& y = b.nodes[n];
    if (!sameValue(x.sigmaB, y.sigmaB) || !sameValue(x.sigmaR, y.sigmaR) ||
        x.exceeded != y.exceeded) {
      return false;
    }
  }
  return true;
}

bool sameEvent(const SLimitEvent& a, const SLimitEvent& b) {
  return a.id == b.id && a.kind == b.kind && a.node == b.node && a.start == b.start &&
         a.end == b.end && a.endedBy == b.endedBy && a.records == b.records &&
         a.lastOver == b.lastOver && a.peakTime == b.peakTime && sameValue(a.peak, b.peak);
}

}  // namespace

CDatabaseWatcher::CDatabaseWatcher(IWatchedDatabase& database, const IViewClock& clock)
    : database_(database), clock_(clock) {
  snapshot_.databaseMessage = database_.path() + ": no such file (yet)";
}

void CDatabaseWatcher::closeFile() {
  database_.close();
  opened_ = false;
  started_ = false;
  dataVersion_ = -1;
}

void CDatabaseWatcher::closeAs(EDatabaseState state, const std::string& message) {
  closeFile();
  haveArrival_ = false;
  haveBefore_ = false;
  const std::uint64_t version = snapshot_.version;
  snapshot_ = SLiveSnapshot{};
  snapshot_.database = state;
  snapshot_.databaseMessage = message;
  snapshot_.version = version + 1;
}

void CDatabaseWatcher::forgetRecords() {
  snapshot_.hasRecord = false;
  snapshot_.windowTimes.clear();
  for (auto& values : snapshot_.windowSigmaR) values.clear();
  snapshot_.states = {};
}

void CDatabaseWatcher::closeAfterReadError(const std::string& error) {
  // A file rewritten in place (cp over it, truncate) fails the reads that
  // were under way: say so, as the error alone reads like a damaged file.
  const SWatchedFile file = database_.statFile();
  const bool changed =
      haveRead_ && file.error == 0 && (!file.sameFile(readFile_) || file.changedFrom(readFile_));
  closeAs(EDatabaseState::kUnavailable,
          changed ? database_.path() +
                        ": the file changed while the view read it; reading it "
                        "again (" +
                        error + ")"
                  : error);
}

void CDatabaseWatcher::appendRecord(const SResultRow& row) {
  const double time = rowTime(row);
  for (int n = 0; n < kResultNodeCount; ++n) {
    const SNodeValues& values = row.nodes[n];
    SNodeState& state = snapshot_.states[n];
    snapshot_.windowSigmaR[n].push_back(values.sigmaR);
    // The record's own flag decides, as it does for the event log and the
    // protocol; a NaN value carries flag 0.
    if (values.exceeded == 0) {
      state = SNodeState{};
      continue;
    }
    if (!state.over) {
      state = SNodeState{true, time, values.sigmaR, time};
    } else if (values.sigmaR > state.peak) {
      state.peak = values.sigmaR;
      state.peakTime = time;
    }
  }
  snapshot_.windowTimes.push_back(time);
  snapshot_.newest = row;
  snapshot_.hasRecord = true;
}

void CDatabaseWatcher::dropRecordsBeforeWindow() {
  const double from = snapshot_.newestTime() - kWindowSeconds;
  const auto& times = snapshot_.windowTimes;
  const auto keepFrom = std::lower_bound(times.begin(), times.end(), from) - times.begin();
  if (keepFrom == 0) return;
  snapshot_.windowTimes.erase(snapshot_.windowTimes.begin(),
                              snapshot_.windowTimes.begin() + keepFrom);
  for (auto& values : snapshot_.windowSigmaR)
    values.erase(values.begin(), values.begin() + keepFrom);
}

bool CDatabaseWatcher::readDayEvents(std::string& error) {
  std::vector<SLimitEvent> events;
  if (snapshot_.hasRecord) {
    const auto day = localDayOf(snapshot_.newest.sec);
    if (day && !database_.forEachEvent(
                   day->start, day->end, [&](const SLimitEvent& event) { events.push_back(event); },
                   error)) {
      return false;
    }
  }
  const bool changed = !std::equal(events.begin(), events.end(), snapshot_.events.begin(),
                                   snapshot_.events.end(), sameEvent);
  snapshot_.events = std::move(events);
  takeRunningStretchesFromEventLog();
  return changed;
}

void CDatabaseWatcher::takeRunningStretchesFromEventLog() {
  // The event log is the one account of a stretch: where it holds the
  // running one, its start and peak are the node's, even when the stretch
  // began before the records the view read.
  for (const SLimitEvent& event : snapshot_.events) {
    if (event.kind != EEventKind::kOverLimit || !event.active()) continue;
    if (event.node < 0 || event.node >= kResultNodeCount) continue;
    SNodeState& state = snapshot_.states[event.node];
    if (!state.over) continue;
    state.since = epochTime(event.start);
    state.peak = event.peak;
    state.peakTime = epochTime(event.peakTime);
  }
}

bool CDatabaseWatcher::readRow(std::int64_t sec, std::int64_t nsec, SResultRow& row, bool& found,
                               std::string& error) {
  found = false;
  return database_.forEachRow(
      sec, sec + 1,
      [&](const SResultRow& stored) {
        if (stored.nsec != nsec) return;
        row = stored;
        found = true;
      },
      error);
}

bool CDatabaseWatcher::readShownRecord(const SArrival& arrival, SResultRow& row, bool& found,
                                       std::string& error) {
  found = false;
  if (arrival.any && arrival.stillStored &&
      !readRow(arrival.sec, arrival.nsec, row, found, error)) {
    return false;
  }
  return found || !arrival.newestFound ||
         readRow(arrival.newestSec, arrival.newestNsec, row, found, error);
}

bool CDatabaseWatcher::readWindowTo(const SResultRow& row, std::string& error) {
  forgetRecords();
  std::int64_t from = row.sec - static_cast<std::int64_t>(kWindowSeconds);
  if (const auto day = localDayOf(row.sec)) from = std::min(from, day->start);
  return database_.forEachRow(
      from, row.sec + 1,
      [&](const SResultRow& stored) {
        if (!after(stored, row)) appendRecord(stored);
      },
      error);
}

bool CDatabaseWatcher::readRowsAfterShownTo(const SResultRow& row, bool& onward,
                                            std::string& error) {
  // Rows come in time order: the one shown, if still stored, comes before
  // any row after it, so it is known whether to go on before one is taken.
  const SResultRow shown = snapshot_.newest;
  onward = false;
  return database_.forEachRow(
      shown.sec, row.sec + 1,
      [&](const SResultRow& stored) {
        if (!after(stored, shown)) {
          if (sameRow(stored, shown)) onward = true;
        } else if (onward && !after(stored, row)) {
          appendRecord(stored);
        }
      },
      error);
}

CDatabaseWatcher::ESeen CDatabaseWatcher::seenArriving(const SArrival& arrival,
                                                       const SResultRow& shown) const {
  // With the file's record of arrivals: a batch was committed that stored a
  // record (a batch that only ended events or set records apart leaves the
  // record stored last as it was). Without (an older file): a record later
  // than the one shown came.
  if (!started_ && !haveBefore_) return ESeen::kUnseen;
  if (arrival.recorded && haveArrival_ && arrival_.recorded) {
    // A count that went back is another file's: nobody saw its records arrive.
    if (arrival.batches < arrival_.batches) return ESeen::kUnseen;
    const bool storedAnother = arrival.any && (!arrival_.any || arrival.sec != arrival_.sec ||
                                               arrival.nsec != arrival_.nsec);
    return arrival.batches > arrival_.batches && storedAnother ? ESeen::kArrived : ESeen::kKept;
  }
  const bool before = started_ ? snapshot_.hasRecord : haveBefore_;
  const SResultRow& reference = started_ ? snapshot_.newest : before_;
  if (!before || after(shown, reference)) return ESeen::kArrived;
  return sameRow(shown, reference) ? ESeen::kKept : ESeen::kUnseen;
}

bool CDatabaseWatcher::readRecordsTo(const SResultRow& shown, bool& changed, std::string& error) {
  changed = false;
  if (!started_ || !snapshot_.hasRecord) {
    changed = true;
    return readWindowTo(shown, error);
  }
  if (sameRow(shown, snapshot_.newest)) return true;
  // On from the record shown while it is still stored as it was;
  // otherwise (the clock went back, rows deleted or written again) the
  // window is read anew from what the database holds.
  changed = true;
  bool onward = false;
  if (after(shown, snapshot_.newest) && !readRowsAfterShownTo(shown, onward, error)) return false;
  return onward || readWindowTo(shown, error);
}

bool CDatabaseWatcher::readChanges() {
  const bool changed = readChangesOnce();
  if (snapshot_.database == EDatabaseState::kOpen) {
    const SWatchedFile file = database_.statFile();
    if (file.error == 0) {
      readFile_ = file;
      haveRead_ = true;
    }
  }
  return changed;
}

bool CDatabaseWatcher::readChangesOnce() {
  const SWatchedFile file = database_.statFile();
  if (file.error != 0) {
    const std::string message =
        database_.path() + ": " + std::strerror(file.error) + " (waiting for it)";
    if (snapshot_.database == EDatabaseState::kMissing && snapshot_.databaseMessage == message) {
      return false;
    }
    closeAs(EDatabaseState::kMissing, message);
    return true;
  }
  bool changed = false;
  if (opened_ && !file.sameFile(openedFile_)) {
    closeAs(EDatabaseState::kUnavailable,
            database_.path() + ": the file was replaced; reading the new one");
    changed = true;
  }
  // The main file changes under a writer only when its log is copied in;
  // cut short or written over in place, the pages the reader keeps would
  // hide the change: it is read anew.
  if (opened_ && ((immutable_ && file.haveShm) || file.changedFrom(openedFile_))) {
    // Quietly: the records read so far stay shown until the next read.
    closeFile();
    if (snapshot_.hasRecord) {
      haveBefore_ = true;
      before_ = snapshot_.newest;
    }
  }
  if (!opened_) {
    std::string error;
    if (!database_.open(error)) {
      if (snapshot_.database == EDatabaseState::kUnavailable &&
          snapshot_.databaseMessage == error) {
        return changed;
      }
      closeAfterReadError(error);
      return true;
    }
    opened_ = true;
    openedFile_ = file;
    immutable_ = !file.haveShm;
    snapshot_.database = EDatabaseState::kOpen;
    snapshot_.databaseMessage.clear();
    ++snapshot_.version;
    changed = true;
  }

  std::string error;
  std::int64_t version = 0;
  if (!database_.dataVersion(version, error)) {
    closeAfterReadError(error);
    return true;
  }
  if (started_ && version == dataVersion_) return changed;

  SArrival arrival;
  SResultRow shown;
  bool found = false;
  if (!database_.latestArrival(arrival, error) || !readShownRecord(arrival, shown, found, error)) {
    closeAfterReadError(error);
    return true;
  }

  // Whether a record arrived since the last read (or, after a quiet
  // reopening, since the one shown before it).
  const ESeen seen = found ? seenArriving(arrival, shown) : ESeen::kUnseen;
  const std::uint64_t versionBefore = snapshot_.version;
  bool recordsChanged = false;
  if (!found) {
    recordsChanged = snapshot_.hasRecord || !started_;
    forgetRecords();
  } else if (!readRecordsTo(shown, recordsChanged, error)) {
    closeAfterReadError(error);
    return true;
  }
  if (recordsChanged) dropRecordsBeforeWindow();

  if (found) {
    if (seen == ESeen::kArrived) {
      snapshot_.arrival = clock_.steadyNow();
    } else if (seen == ESeen::kUnseen && (recordsChanged || !started_)) {
      // Nobody saw it arrive: it arrived when its own time says, or now if
      // that lies ahead, so an old database never looks live.
      const double age = std::max(0.0, clock_.wallNow() - rowTime(shown));
      snapshot_.arrival = clock_.steadyNow() - age;
    }
  }
  SResultRow newest;
  newest.sec = arrival.newestSec;
  newest.nsec = arrival.newestNsec;
  const bool newerStored = found && arrival.newestFound && after(newest, shown);
  const double newerTime = newerStored ? rowTime(newest) : 0;
  if (newerStored != snapshot_.newerStored || newerTime != snapshot_.newerStoredTime) {
    snapshot_.newerStored = newerStored;
    snapshot_.newerStoredTime = newerTime;
    recordsChanged = true;
  }
  // Events change without a new record too: the recorder closes the
  // running ones when it stops.
  const bool eventsChanged = readDayEvents(error);
  if (!error.empty()) {
    closeAfterReadError(error);
    return true;
  }
  dataVersion_ = version;
  haveArrival_ = true;
  arrival_ = arrival;
  haveBefore_ = false;
  started_ = true;
  if (recordsChanged || eventsChanged || seen == ESeen::kArrived) {
    snapshot_.version = versionBefore + 1;
    return true;
  }
  return changed;
}
