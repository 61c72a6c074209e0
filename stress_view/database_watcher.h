// Looks at the results database a few times a second while the recorder
// writes it, through a read-only connection (WAL: readers never block the
// writer), and keeps the newest SLiveSnapshot. Reads only what was added
// since the last look (SQLite's data_version tells whether anything was), so
// an idle or slow plant costs almost nothing.
//
// The file may be missing, appear later, be replaced by another file or be a
// database the view cannot read (another schema version): the snapshot
// then says so, and the watcher keeps looking and picks the file up when it
// becomes readable.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

#include <cstdint>
#include <memory>
#include <string>

#include "result_recorder/results_reader.h"
#include "stress_view/live_snapshot.h"

class CDatabaseWatcher {
 public:
  explicit CDatabaseWatcher(std::string path);

  // One look at the file; true when the snapshot changed (a new record, or
  // the file's state). wallNow is the epoch time of the look.
  bool look(double wallNow);
  const SLiveSnapshot& snapshot() const { return snapshot_; }

 private:
  bool lookOnce(double wallNow);
  // Forgets the records read (the next read starts from the newest stored);
  // the newest seen so far stays as before_ for telling arrivals.
  void restart();
  void drop(EDatabaseState state, const std::string& message);
  // A read failed: drops the reader, saying whether the file changed.
  void failed(const std::string& error);
  bool open(std::string& error);
  void take(const SResultRow& row);
  void trimWindow();
  // Reads the events of the newest record's day; true when they changed.
  bool readEvents(std::string& error);
  void applyActiveEvents();

  std::string path_;
  CResultsReader reader_;
  bool opened_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // A file without "-shm" is read as immutable (no writer has it open); once
  // a writer comes (the "-shm" appears) or the file changes, it is opened
  // again, or the view would never see another record.
  bool immutable_ = false;
  off_t size_ = 0;
  timespec modified_{};
  // The newest record before such a quiet reopening: a newer one after it
  // arrived while the view watched.
  bool haveBefore_ = false;
  SResultRow before_;
  std::int64_t dataVersion_ = -1;
  // The file as it was after the last look that read it.
  bool haveRead_ = false;
  struct stat readFile_ {};
  bool started_ = false;  // the first read after an open is done
  SLiveSnapshot snapshot_;
};
