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
#include "common/safe_open.h"
#include "input_provider/block_pairing.h"
#include "input_provider/block_reader.h"
#include "input_provider/file_date.h"
#include "input_provider/file_list.h"
#include "input_provider/line_value.h"

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;
const std::string kMaskEndM = "M.stress";
const std::string kMaskEndT = "T.stress";

void printSizes() {
  printLine("size struct CTirelOutputS = " + std::to_string(sizeof(CTirelOutputS)));
  printLine("sizeof(struct CTirelInput) = " + std::to_string(sizeof(CTirelInput)));
  printLine("sizeof(long) = " + std::to_string(sizeof(long)));
  printLine("sizeof(unsigned int) = " + std::to_string(sizeof(unsigned int)));
  printLine("sizeof(double) = " + std::to_string(sizeof(double)));
  printLine("sizeof(struct timespec) = " + std::to_string(sizeof(timespec)));
}

// The T file of a day is its M file with the name's ending swapped; only the
// ending is replaced, so a folder name holding "M.stress" changes nothing.
std::string pairedTPath(const std::string& mPath) {
  return mPath.substr(0, mPath.size() - kMaskEndM.size()) + kMaskEndT;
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

// Recordings are only read: a read-only archive replays, and the recording
// is never put at risk. Only a regular file is a recording: a device or a
// FIFO under a recording's name would feed the readers without end (or hold
// the replay in the open); it is named and then skipped like a missing file.
void openRecording(std::ifstream& stream, const std::string& path) {
  const CFileDescriptor file = openRegularFile(path);
  if (file.valid()) {
    openStreamOn(stream, file);
    return;
  }
  if (errno == EINVAL) printLine(path + " is not a regular file: skipped");
}

void reportLongLines(std::size_t before, std::size_t after, const std::string& path) {
  if (after == before) return;
  printLine("discarded " + std::to_string(after - before) + " line(s) longer than 1 MiB in " +
            path);
}

// The readers of the whole run: what one day leaves pending carries into the
// next.
struct CRunReaders {
  CBlockReaderM m;
  CBlockReaderT t;
};

// Sends every pair of M and T blocks of one day that carry the same second
// (see CDayPairing). False when a send failed; the rest of that day is then
// skipped.
bool replayDay(const CQueueDescriptor& queue, CRunReaders& readers, const std::string& mPath) {
  const std::string tPath = pairedTPath(mPath);
  printLine(kReplayFileLine + mPath);
  const std::int64_t date = get_DateFromFileName(mPath);
  printLine("lCurDate =  " + std::to_string(date));
  std::ifstream fileM;
  std::ifstream fileT;
  openRecording(fileM, mPath);
  openRecording(fileT, tPath);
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
    if (!sendSample(queue, input)) {
      sent = false;
      break;
    }
  }
  pairing.finish();
  reportLongLines(longLinesM, readers.m.discardedLongLines(), mPath);
  reportLongLines(longLinesT, readers.t.discardedLongLines(), tPath);
  if (!sent) return false;
  printLine(kReplayFileEndedLine);
  return true;
}

}  // namespace

void print_usage(char* programName) {
  printLine("usage:");
  printLine(std::string(programName) + " input_file_path");
}

int runReplay(int argc, char** argv) {
  if (argc < 2) {
    printLine("incorrect input parameters");
    print_usage(argv[0]);
    return kExitFailure;
  }
  const std::string folder = argv[1];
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

  CRunReaders readers;
  bool allSent = true;
  for (const std::string& mPath : filesM) {
    if (!replayDay(queue, readers, mPath)) allSent = false;
  }

  queue.close();
  mq_unlink(kInputQueueS);
  return allSent ? kExitSuccess : kExitFailure;
}
