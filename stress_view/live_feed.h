// The view's one reader of the database: a thread that looks at the file
// every kLookInterval, and after each look publishes the page fragments
// and the JSON of now, rendered once for every page and stream that shows
// them. Stream subscribers wait for the next publication.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "common/annotated_mutex.h"
#include "result_recorder/fatigue_curve.h"
#include "stress_view/database_watcher.h"
#include "stress_view/live_cycles.h"
#include "stress_view/now_page.h"
#include "stress_view/view_clock.h"
#include "stress_view/watched_database.h"

inline constexpr std::chrono::milliseconds kLookInterval{250};
// Fragments are pushed at least this often (ages move on) ...
inline constexpr std::chrono::milliseconds kNowInterval{1000};
// ... and the charts at most this often: a pixel of the hour is 24 s.
inline constexpr std::chrono::milliseconds kChartsInterval{2000};

// "event: NAME" and the data, one "data:" line per line of it.
std::string serverSentEvent(const char* name, const std::string& data);

struct SPublication {
  std::uint64_t sequence = 0;  // grows with every publication
  std::uint64_t chartsSequence = 0;
  std::shared_ptr<const std::string> nowHtml, chartsHtml, nowJson;
  // The same fragments as Server-Sent Events, built once for every stream.
  std::shared_ptr<const std::string> nowEvent, chartsEvent;
  std::string newestDay;  // YYYY-MM-DD of the newest record, or empty
  double wallNow = 0;     // epoch time of the publication
};

class CLiveFeed {
 public:
  CLiveFeed(std::string databasePath, double staleAfter,
            std::optional<SFatigueCurve> curve = std::nullopt);
  ~CLiveFeed();
  CLiveFeed(const CLiveFeed&) = delete;
  CLiveFeed& operator=(const CLiveFeed&) = delete;

  void start() EXCLUDES(mutex_);
  void stop() EXCLUDES(mutex_);
  SPublication current() const EXCLUDES(mutex_);
  // Waits until a publication newer than `after` exists, the timeout passes
  // or the feed stops; false only when it stopped.
  bool waitNewer(std::uint64_t after, std::chrono::milliseconds timeout, SPublication& out) const
      EXCLUDES(mutex_);

 private:
  void run() EXCLUDES(mutex_);
  void publish(bool chartsDue) EXCLUDES(mutex_);

  CSystemClock clock_;
  CResultsFile database_;
  CDatabaseWatcher watcher_;
  CLiveCycles cycles_;
  double staleAfter_;
  mutable CMutex mutex_;
  mutable std::condition_variable published_;
  SPublication publication_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};
