// Looks at the results database a few times a second while the recorder
// writes it, through a read-only connection (WAL: readers never block the
// writer), and keeps the newest SLiveSnapshot. Reads only when something was
// committed (SQLite's data_version tells), and then only what was added, so
// an idle or slow plant costs almost nothing.
//
// The page follows the records in the order they were stored, not by their
// time stamps: the record shown is the one stored last (the database's
// record of arrivals names it), so a record from the future, or the plant's
// clock going back, never freezes the view; a stored record stamped later
// than the one shown is named in the snapshot. A record arrived when the
// count of committed batches grew, on the steady clock (view_clock.h).
//
// The file may be missing, appear later, be replaced by another file or be a
// database the view cannot read (another schema version): the snapshot
// then says so, and the watcher keeps looking and picks the file up when it
// becomes readable.
#pragma once

#include <cstdint>
#include <string>

#include "stress_view/live_snapshot.h"
#include "stress_view/view_clock.h"
#include "stress_view/watched_database.h"

class CDatabaseWatcher {
 public:
  // Both are the caller's and outlive the watcher.
  CDatabaseWatcher(IWatchedDatabase& database, const IViewClock& clock);

  // Reads what changed in the file since the last call; true when the
  // snapshot changed (a record arrived, or the file's state).
  bool readChanges();
  const SLiveSnapshot& snapshot() const { return snapshot_; }

 private:
  bool readChangesOnce();
  // Whether the record to show arrived while the view watched (kArrived),
  // is the one shown before (kKept), or was there before the view looked.
  enum class ESeen { kArrived, kKept, kUnseen };
  ESeen seenArriving(const SArrival& arrival, const SResultRow& shown) const;
  // Brings the window up to the record to show; changed when it moved.
  bool readRecordsTo(const SResultRow& shown, bool& changed, std::string& error);
  // Forgets the records read, to read the window again.
  void forgetRecords();
  // Closes the connection; the next look opens the file and reads it anew.
  void closeFile();
  void closeAs(EDatabaseState state, const std::string& message);
  // A read failed: closes the file, saying whether it changed meanwhile.
  void closeAfterReadError(const std::string& error);
  // The record to show: the one stored last, or the newest stored when the
  // file keeps no record of arrivals or that record is gone.
  bool readShownRecord(const SArrival& arrival, SResultRow& row, bool& found, std::string& error);
  bool readRow(std::int64_t sec, std::int64_t nsec, SResultRow& row, bool& found,
               std::string& error);
  // Reads the window ending at row anew (and the rest of its day, for the
  // states of stretches that began earlier).
  bool readWindowTo(const SResultRow& row, std::string& error);
  // Adds the stored rows after the one shown, up to row, while the one
  // shown is still stored as it was (onward; otherwise adds none).
  bool readRowsAfterShownTo(const SResultRow& row, bool& onward, std::string& error);
  void appendRecord(const SResultRow& row);
  void dropRecordsBeforeWindow();
  // Reads the events of the shown record's day; true when they changed.
  bool readDayEvents(std::string& error);
  void takeRunningStretchesFromEventLog();

  IWatchedDatabase& database_;
  const IViewClock& clock_;
  bool opened_ = false;
  SWatchedFile openedFile_;
  // A file without "-shm" is read as immutable (no writer has it open); once
  // a writer comes (the "-shm" appears) or the file changes, it is opened
  // again, or the view would never see another record.
  bool immutable_ = false;
  // The record shown before records were forgotten (a quiet reopening, a
  // window read anew): whether the next one shown arrived since.
  bool haveBefore_ = false;
  SResultRow before_;
  std::int64_t dataVersion_ = -1;
  // The record of arrivals as last read.
  bool haveArrival_ = false;
  SArrival arrival_;
  // The file as it was after the last look that read it.
  bool haveRead_ = false;
  SWatchedFile readFile_;
  bool started_ = false;  // the first read after an open is done
  SLiveSnapshot snapshot_;
};
