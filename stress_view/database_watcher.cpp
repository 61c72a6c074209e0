#include "stress_view/database_watcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/calendar.h"

namespace {

double rowTime(const SResultRow& row) {
  return static_cast<double>(row.sec) + static_cast<double>(row.nsec) * 1e-9;
}

bool after(const SResultRow& row, const SResultRow& newest) {
  return row.sec > newest.sec || (row.sec == newest.sec && row.nsec > newest.nsec);
}

double epochTime(const STimeStamp& time) {
  return static_cast<double>(time.sec) + static_cast<double>(time.nsec) * 1e-9;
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
         a.lastOver == b.lastOver && a.peakTime == b.peakTime &&
         (a.peak == b.peak || (std::isnan(a.peak) && std::isnan(b.peak)));
}

}  // namespace

CDatabaseWatcher::CDatabaseWatcher(std::string path) : path_(std::move(path)) {
  snapshot_.databaseMessage = path_ + ": no such file (yet)";
}

void CDatabaseWatcher::drop(EDatabaseState state, const std::string& message) {
  reader_ = CResultsReader();
  opened_ = false;
  started_ = false;
  dataVersion_ = -1;
  const std::uint64_t version = snapshot_.version;
  snapshot_ = SLiveSnapshot{};
  snapshot_.database = state;
  snapshot_.databaseMessage = message;
  snapshot_.version = version + 1;
}

void CDatabaseWatcher::restart() {
  haveBefore_ = snapshot_.hasRecord;
  before_ = snapshot_.newest;
  started_ = false;
  dataVersion_ = -1;
  snapshot_.hasRecord = false;
  snapshot_.windowTimes.clear();
  for (auto& values : snapshot_.windowSigmaR) values.clear();
  snapshot_.states = {};
  snapshot_.events.clear();
}

void CDatabaseWatcher::failed(const std::string& error) {
  // A file rewritten in place (cp over it, truncate) fails the reads that
  // were under way: say so, as the error alone reads like a damaged file.
  struct stat file {};
  const bool changed =
      haveRead_ && stat(path_.c_str(), &file) == 0 &&
      (file.st_ino != readFile_.st_ino || file.st_dev != readFile_.st_dev ||
       file.st_size != readFile_.st_size || file.st_mtim.tv_sec != readFile_.st_mtim.tv_sec ||
       file.st_mtim.tv_nsec != readFile_.st_mtim.tv_nsec);
  drop(EDatabaseState::kUnavailable,
       changed
           ? path_ + ": the file changed while the view read it; reading it again (" + error + ")"
           : error);
}

bool CDatabaseWatcher::open(std::string& error) {
  reader_ = CResultsReader();
  if (!reader_.open(path_, error, EFileMapping::kCopied)) return false;
  opened_ = true;
  return true;
}

void CDatabaseWatcher::take(const SResultRow& row) {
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

void CDatabaseWatcher::trimWindow() {
  const double from = snapshot_.newestTime() - kWindowSeconds;
  const auto& times = snapshot_.windowTimes;
  const auto keepFrom = std::lower_bound(times.begin(), times.end(), from) - times.begin();
  if (keepFrom == 0) return;
  snapshot_.windowTimes.erase(snapshot_.windowTimes.begin(),
                              snapshot_.windowTimes.begin() + keepFrom);
  for (auto& values : snapshot_.windowSigmaR)
    values.erase(values.begin(), values.begin() + keepFrom);
}

bool CDatabaseWatcher::readEvents(std::string& error) {
  std::vector<SLimitEvent> events;
  if (snapshot_.hasRecord) {
    const auto day = localDayOf(snapshot_.newest.sec);
    if (day && !reader_.forEachEvent(
                   day->start, day->end, -1,
                   [&](const SLimitEvent& event) { events.push_back(event); }, error)) {
      return false;
    }
  }
  const bool changed = !std::equal(events.begin(), events.end(), snapshot_.events.begin(),
                                   snapshot_.events.end(), sameEvent);
  snapshot_.events = std::move(events);
  applyActiveEvents();
  return changed;
}

void CDatabaseWatcher::applyActiveEvents() {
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

bool CDatabaseWatcher::look(double wallNow) {
  const bool changed = lookOnce(wallNow);
  struct stat file {};
  if (snapshot_.database == EDatabaseState::kOpen && stat(path_.c_str(), &file) == 0) {
    readFile_ = file;
    haveRead_ = true;
  }
  return changed;
}

bool CDatabaseWatcher::lookOnce(double wallNow) {
  struct stat file {};
  if (stat(path_.c_str(), &file) != 0) {
    const std::string message = path_ + ": " + std::strerror(errno) + " (waiting for it)";
    if (snapshot_.database == EDatabaseState::kMissing && snapshot_.databaseMessage == message) {
      return false;
    }
    drop(EDatabaseState::kMissing, message);
    return true;
  }
  bool changed = false;
  if (opened_ && (file.st_dev != device_ || file.st_ino != inode_)) {
    drop(EDatabaseState::kUnavailable, path_ + ": the file was replaced; reading the new one");
    changed = true;
  }
  struct stat shm {};
  const bool haveShm = stat((path_ + "-shm").c_str(), &shm) == 0;
  // The main file changes under a writer only when its log is copied in;
  // cut short or written over in place, the pages the reader keeps would
  // hide the change: it is read anew.
  const bool rewritten = file.st_size != size_ || file.st_mtim.tv_sec != modified_.tv_sec ||
                         file.st_mtim.tv_nsec != modified_.tv_nsec;
  if (opened_ && ((immutable_ && haveShm) || rewritten)) {
    // Quietly: the records read so far stay valid, the next read starts anew.
    reader_ = CResultsReader();
    opened_ = false;
    restart();
  }
  if (!opened_) {
    std::string error;
    if (!open(error)) {
      if (snapshot_.database == EDatabaseState::kUnavailable &&
          snapshot_.databaseMessage == error) {
        return changed;
      }
      failed(error);
      return true;
    }
    device_ = file.st_dev;
    inode_ = file.st_ino;
    immutable_ = !haveShm;
    size_ = file.st_size;
    modified_ = file.st_mtim;
    snapshot_.database = EDatabaseState::kOpen;
    snapshot_.databaseMessage.clear();
    ++snapshot_.version;
    changed = true;
  }

  std::string error;
  std::int64_t version = 0;
  if (!reader_.dataVersion(version, error)) {
    failed(error);
    return true;
  }
  if (started_ && version == dataVersion_) return changed;

  std::int64_t from = snapshot_.newest.sec;
  if (!started_) {
    // The first read: the newest record's day (for the states of stretches
    // that began earlier that day) and the hour of the charts.
    SResultRow newest;
    bool found = false;
    if (!reader_.newestRow(newest, found, error)) {
      failed(error);
      return true;
    }
    if (!found) {
      started_ = true;
      dataVersion_ = version;
      return changed;
    }
    from = newest.sec - static_cast<std::int64_t>(kWindowSeconds);
    if (const auto day = localDayOf(newest.sec)) from = std::min(from, day->start);
  }
  const bool hadRecord = snapshot_.hasRecord;
  const SResultRow last = snapshot_.newest;
  bool added = false;
  const bool read = reader_.forEachRow(
      from, std::numeric_limits<std::int64_t>::max(),
      [&](const SResultRow& row) {
        if (hadRecord && !after(row, last)) return;
        take(row);
        added = true;
      },
      error);
  if (!read) {
    failed(error);
    return true;
  }
  if (!added && started_ && hadRecord) {
    // Something was written, but nothing newer came: the newest record may
    // have been deleted or written again (a stored span replaced). Read it
    // again; when the database holds another newest, start over from what
    // it holds.
    SResultRow newest;
    bool found = false;
    if (!reader_.newestRow(newest, found, error)) {
      failed(error);
      return true;
    }
    if (!found || !sameRow(newest, last)) {
      restart();
      lookOnce(wallNow);
      return true;
    }
  }
  // Events change without a new record too: the recorder closes the
  // running ones when it stops.
  bool eventsChanged = false;
  if (added || started_) {
    eventsChanged = readEvents(error);
    if (!error.empty()) {
      failed(error);
      return true;
    }
  }
  dataVersion_ = version;
  if (!added) {
    started_ = true;
    if (eventsChanged) ++snapshot_.version;
    return changed || eventsChanged;
  }
  trimWindow();
  // A record seen arriving arrived now; the records there before the view
  // looked arrived when their own time says, or now if that lies ahead.
  const bool seenArriving = started_ || (haveBefore_ && after(snapshot_.newest, before_));
  snapshot_.arrival = seenArriving ? wallNow : std::min(wallNow, snapshot_.newestTime());
  haveBefore_ = false;
  started_ = true;
  ++snapshot_.version;
  return true;
}
