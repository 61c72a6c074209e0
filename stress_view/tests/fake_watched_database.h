// Test doubles of the live view's watcher: a clock whose steady and wall
// readings a test moves apart, and a results database in memory that a test
// writes batch by batch, deletes from, checkpoints or replaces.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stress_view/view_clock.h"
#include "stress_view/watched_database.h"

namespace viewtest {

class CFakeClock final : public IViewClock {
 public:
  explicit CFakeClock(double wall) : wall_(wall) {}
  double steadyNow() const override { return steady_; }
  double wallNow() const override { return wall_; }
  // Time passes: both clocks move on.
  void pass(double seconds) {
    steady_ += seconds;
    wall_ += seconds;
  }
  // The wall clock is set (NTP, an operator); the steady clock does not move.
  void stepWall(double seconds) { wall_ += seconds; }

 private:
  double steady_ = 5000;
  double wall_;
};

// SigmaR of node n in the fake's record of second s.
inline double fakeSigmaR(int n, std::int64_t s) { return 300 + n + static_cast<double>(s % 100); }

class CFakeDatabase final : public IWatchedDatabase {
 public:
  CFakeDatabase() {
    file_.inode = 1;
    file_.size = 4096;
    file_.haveShm = true;  // a writer has it open
  }

  // The writer commits one batch of records, one per given second.
  void store(const std::vector<std::int64_t>& seconds) {
    for (std::int64_t s : seconds) {
      SResultRow row;
      row.sec = s;
      for (int n = 0; n < kResultNodeCount; ++n) {
        row.nodes[n] = SNodeValues{100, fakeSigmaR(n, s), 0};
      }
      rows_[{s, 0}] = row;
      last_ = s;
    }
    ++batches_;
    ++version_;
  }
  void storeRange(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> seconds;
    for (std::int64_t s = from; s < to; ++s) seconds.push_back(s);
    store(seconds);
  }
  // A batch that stores no record: the recorder ended its events as it
  // stopped, or the batch's records were all set apart.
  void commitNothingStored() {
    ++batches_;
    ++version_;
  }
  // Rows deleted by hand (no batch of the writer).
  void eraseFrom(std::int64_t sec) {
    rows_.erase(rows_.lower_bound({sec, 0}), rows_.end());
    ++version_;
  }
  void setEvents(std::vector<SLimitEvent> events) {
    events_ = std::move(events);
    ++version_;
  }
  // The log copied into the main file: its size and time change.
  void checkpoint() {
    file_.size += 4096;
    ++file_.modified.tv_sec;
  }
  // Another file renamed over the path, holding what the caller stores next.
  void replaceFile(std::int64_t batchesSoFar) {
    ++file_.inode;
    rows_.clear();
    batches_ = batchesSoFar;
    last_ = -1;
    ++version_;
  }
  // A file of an older version: no record of arrivals.
  void keepNoArrivals() { keepsArrivals_ = false; }

  const std::string& path() const override { return path_; }
  SWatchedFile statFile() const override { return file_; }
  bool open(std::string&) override {
    opened_ = true;
    return true;
  }
  void close() override { opened_ = false; }
  bool dataVersion(std::int64_t& version, std::string& error) override {
    version = version_;
    return readable(error);
  }
  bool latestArrival(SArrival& arrival, std::string& error) override {
    arrival = SArrival{};
    arrival.newestFound = !rows_.empty();
    if (arrival.newestFound) {
      arrival.newestSec = rows_.rbegin()->first.first;
      arrival.newestNsec = rows_.rbegin()->first.second;
    }
    if (keepsArrivals_) {
      arrival.recorded = true;
      arrival.batches = batches_;
      arrival.any = last_ >= 0;
      arrival.sec = last_;
    } else {
      // As an older file is read: the newest stands for the one stored last.
      arrival.any = arrival.newestFound;
      arrival.sec = arrival.newestSec;
      arrival.nsec = arrival.newestNsec;
    }
    arrival.stillStored = arrival.any && rows_.count({arrival.sec, arrival.nsec}) > 0;
    return readable(error);
  }
  bool forEachRow(std::int64_t fromSec, std::int64_t toSec,
                  const std::function<void(const SResultRow&)>& visit,
                  std::string& error) override {
    for (auto it = rows_.lower_bound({fromSec, 0}); it != rows_.end() && it->first.first < toSec;
         ++it) {
      visit(it->second);
    }
    return readable(error);
  }
  bool forEachEvent(std::int64_t, std::int64_t,
                    const std::function<void(const SLimitEvent&)>& visit,
                    std::string& error) override {
    for (const SLimitEvent& event : events_) visit(event);
    return readable(error);
  }

 private:
  bool readable(std::string& error) const {
    if (!opened_) error = "read while closed";
    return opened_;
  }

  std::string path_ = "fake.sqlite";
  SWatchedFile file_;
  bool opened_ = false;
  bool keepsArrivals_ = true;
  std::map<std::pair<std::int64_t, std::int64_t>, SResultRow> rows_;
  std::vector<SLimitEvent> events_;
  std::int64_t batches_ = 0;
  std::int64_t last_ = -1;
  std::int64_t version_ = 1;
};

}  // namespace viewtest
