// Base of the service's calculation modules.
//
// The main loop sees a module only through run() and the virtual destructor.
// The base gives every module named output file sets: each name (a file name
// suffix such as "_TirelS.trl") is mirrored into every output folder, inside
// a monthly folder "qbx1_YYYY_MM" and with a dated prefix "qbx1_YYYY_MM_DD".
// When the report clock says the day changed, every set is closed and
// reopened under the new date, with hooks around it:
//
//   for each set (names in byte order):
//     beforeCloseFile(name)          old files still open (only if one is)
//     close + reopen each stream     in folder order
//     afterOpenFile(name)            only for ".dat" and ".sgplot" names
//   clearData4Day()
//
// The ".dat" and ".sgplot" kinds are not used by the running service (it
// registers only its ".trl" report): they are for a module that writes plot files.
//
// A stream whose open failed stays in its set, not open; writers skip it.
// Such a failure prints one line naming the path and the system's reason,
// so an operator learns why a protocol is missing; so does a file whose
// content was not all written when it is closed (full disk, folder removed).
//
// The service runs as root in folders other users may write to: the monthly
// folder and the files are opened relative to the output folder and never
// through a link. A day whose files this run already wrote (the time stamps
// went back) is appended to, never emptied again.
#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/queue_records.h"
#include "common/safe_open.h"
#include "service/reports/report_manager.h"

class CTirelModule {
 public:
  using StreamSet = std::vector<std::unique_ptr<std::ofstream>>;

  // REQUIRES: reportManager outlives the module. Opens nothing.
  CTirelModule(const std::vector<std::string>& outputDirs, CReportManager* reportManager);
  // Closes every open stream (no hook is called). A derived module that
  // writes a closing block does so in its own destructor.
  virtual ~CTirelModule();
  CTirelModule(const CTirelModule&) = delete;
  CTirelModule& operator=(const CTirelModule&) = delete;

  // Processes one record and fills *output. 0 lets the loop go on; 65535
  // consumes the record without output; any other value ends the loop.
  virtual std::int32_t run(const CTirelInput& input, CTirelOutput* output) = 0;

  // Day-change hooks; the base does nothing.
  virtual void clearData4Day() {}
  virtual void beforeCloseFile(const std::string& name) { (void)name; }
  virtual void afterOpenFile(const std::string& name) { (void)name; }

  std::string getPrefix() const;             // "qbx1"
  std::string formOutputDirByMonth() const;  // "qbx1_2024_03"
  std::string formOutputFilePrefix() const;  // "qbx1_2024_03_07"

  // Opens one stream per output folder for the suffix name and registers the
  // set; then calls afterOpenFile(name) if callAfterOpen. Each name once.
  void addOutputStream(const std::string& name, bool callAfterOpen);
  // The set registered under name, one stream per output folder in folder
  // order; a stream may be not open. Throws std::out_of_range ("map::at")
  // for a name never registered.
  const StreamSet& getOutputStreams(const std::string& name) const;
  bool hasOutputStreams(const std::string& name) const;
  void closeOutputStreams();
  void switchOutputFiles();
  // Switches the files when the clock says the day changed.
  void checkAndUpdateOutputPath();

 protected:
  // Opens stream on the file of set name in outputDirs[dirIndex] for the
  // current date, inside the monthly folder (made when missing) or, when
  // that cannot be had, beside it.
  void openOutputStream(std::ofstream& stream, std::size_t dirIndex, const std::string& name);

  std::vector<std::string> outputDirs;
  CReportManager* reportManager;
  // Mode of names without ".dat"; append, so a restart on the same day adds
  // to the day's files. A module may choose truncate.
  std::ios_base::openmode textOpenMode = std::ios_base::app | std::ios_base::out;
  std::ios_base::openmode binaryOpenMode =
      std::ios_base::binary | std::ios_base::out | std::ios_base::trunc;
  std::int32_t prefixNumber = 1;
  std::string prefixName = "qbx";
  std::map<std::string, StreamSet> outputStreams;

 private:
  // What a stream of a set was opened on: kept to check at its close that
  // what was written still has a name.
  struct COpenedFile {
    std::string path;
    CFileDescriptor file;
  };
  // Flushes and closes one stream; a failure prints one line for its file.
  void closeStream(const std::string& name, std::size_t dirIndex);
  static bool isEarlierDay(const tm& day, const tm& than);

  std::map<std::string, std::vector<COpenedFile>> openedFiles;
  std::set<std::string> pathsOpenedThisRun;
  std::set<std::string> pathsReportedUnwritten;
  tm openedDay{};  // the day of the files open now
  bool anyOpened = false;
};
