#include "input_provider/replay_driver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/console_line.h"
#include "common/console_texts.h"
#include "common/exit_status.h"
#include "common/message_queue.h"
#include "common/queue_records.h"
#include "input_provider/block_pairing.h"
#include "input_provider/block_reader.h"
#include "input_provider/day_files.h"
#include "input_provider/file_date.h"
#include "input_provider/file_list.h"
#include "input_provider/line_value.h"
#include "input_provider/replay_pacer.h"

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;

void printSizes() {
  printLine("size struct CTirelOutputS = " + std::to_string(sizeof(CTirelOutputS)));
  printLine("sizeof(struct CTirelInput) = " + std::to_string(sizeof(CTirelInput)));
  printLine("sizeof(long) = " + std::to_string(sizeof(long)));
  printLine("sizeof(unsigned int) = " + std::to_string(sizeof(unsigned int)));
  printLine("sizeof(double) = " + std::to_string(sizeof(double)));
  printLine("sizeof(struct timespec) = " + std::to_string(sizeof(timespec)));
}

// False (with its report lines) when the queue refused the record.
bool sendSample(const CQueueDescriptor& queue, const CTirelInput& input) {
  int result = 0;
  do {
    result = mq_send(queue.get(), reinterpret_cast<const char*>(&input), sizeof input, 0);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  printLine("failed to write sensors data to mq, errno = " + std::to_string(errno));
  printLine("Failed to write data to mq");
  return false;
}

// Sends every pair of M and T blocks of one day that carry the same second
// (see CDayPairing). False when a send failed; the rest of that day is then
// skipped.
bool replayDay(const CQueueDescriptor& queue, SRunReaders& readers, const std::string& mPath,
               CReplayPacer& pacer) {
  const std::string tPath = pairedTPath(mPath);
  printLine(kReplayFileLine + mPath);
  const std::int64_t date = get_DateFromFileName(mPath);
  printLine("lCurDate =  " + std::to_string(date));
  std::ifstream fileM;
  std::ifstream fileT;
  openRecording(fileM, mPath, printLine);
  openRecording(fileT, tPath, printLine);
  const std::size_t longLinesM = readers.m.discardedLongLines();
  const std::size_t longLinesT = readers.t.discardedLongLines();

  CDayPairing pairing(readers.m, readers.t, fileM, fileT, mPath, tPath, date, printLine);
  CTirelInput input{};
  bool sent = true;
  while (pairing.next(input)) {
    const auto fromDayStart = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(input.time.tv_sec) - static_cast<std::uint64_t>(date));
    if (fromDayStart % kSecondsPerHour == 0) {
      printLine(kReplayHourLine + std::to_string(fromDayStart / kSecondsPerHour));
    }
    pacer.waitForNext();
    if (!sendSample(queue, input)) {
      sent = false;
      break;
    }
  }
  pairing.finish();
  reportLongLines(longLinesM, readers.m.discardedLongLines(), mPath, printLine);
  reportLongLines(longLinesT, readers.t.discardedLongLines(), tPath, printLine);
  if (!sent) return false;
  printLine(kReplayFileEndedLine);
  return true;
}

// The whole command line: the folder and "--rate N" (samples per second,
// 1 to 1,000,000; 0, no pacing, without it) in any order. False for a rate
// that is no such number, a second folder, or any word not understood (a
// misspelt option must not replay at full speed, nor an option be taken
// for the folder).
bool parseReplayArguments(int argc, char** argv, std::string& folder, std::int64_t& rate) {
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--rate") {
      if (i + 1 >= argc) return false;
      const std::string value = argv[++i];
      if (value.empty() || value.size() > 7 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        return false;
      }
      rate = std::stoll(value);
      if (rate < 1 || rate > 1000000) return false;
    } else if (!word.empty() && word[0] == '-') {
      return false;
    } else if (haveFolder) {
      return false;
    } else {
      folder = word;
      haveFolder = true;
    }
  }
  return haveFolder;
}

}  // namespace

void print_usage(char* programName) {
  printLine("usage:");
  printLine(std::string(programName) + " input_file_path");
}

int runReplay(int argc, char** argv) {
  std::int64_t rate = 0;
  std::string folder;
  if (!parseReplayArguments(argc, argv, folder, rate)) {
    printLine("incorrect input parameters");
    print_usage(argv[0]);
    return kExitFailure;
  }
  printLine("input_folder = " + folder);
  printLine("parameters count = " + std::to_string(argc));
  printLine("NaN values is " + g_strNANValue);
  printSizes();

  std::string refusal;
  CQueueDescriptor queue(openQueue(kInputQueueS, O_WRONLY | O_CREAT, kInputMessageSize, &refusal));
  if (!queue.valid()) {
    if (!refusal.empty()) {
      printLine(refusal);
    } else {
      printErrorLine("failed to open mq, error: ", errno);
    }
    mq_unlink(kInputQueueS);
    return kExitFailure;
  }

  // On these two failures the queue and its name are left to the others.
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) return kExitFailure;
  if (!S_ISDIR(status.st_mode)) {
    print_usage(argv[0]);
    return kExitFailure;
  }

  std::vector<std::string> filesM;
  std::vector<std::string> filesT;
  GetFileList(folder.c_str(), filesM, true);
  // Listed for its report lines; each T file is found from its M file.
  GetFileList(folder.c_str(), filesT, false);

  SRunReaders readers;
  CReplayPacer pacer(rate);
  bool allSent = true;
  for (const std::string& mPath : filesM) {
    if (!replayDay(queue, readers, mPath, pacer)) allSent = false;
  }

  queue.close();
  mq_unlink(kInputQueueS);
  return allSent ? kExitSuccess : kExitFailure;
}
