#include "replay_driver.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "block_pairing.h"
#include "block_reader.h"
#include "common/message_queue.h"
#include "common/queue_records.h"
#include "common/safe_open.h"
#include "file_date.h"
#include "file_list.h"
#include "line_value.h"

namespace {

constexpr std::int64_t kSecondsPerHour = 3600;
const std::string kMaskEndM = "M.stress";
const std::string kMaskEndT = "T.stress";

void printSizes() {
  std::cout << "size struct CTirelOutputS = " << sizeof(CTirelOutputS) << std::endl;
  std::cout << "sizeof(struct CTirelInput) = " << sizeof(CTirelInput) << std::endl;
  std::cout << "sizeof(long) = " << sizeof(long) << std::endl;
  std::cout << "sizeof(unsigned int) = " << sizeof(unsigned int) << std::endl;
  std::cout << "sizeof(double) = " << sizeof(double) << std::endl;
  std::cout << "sizeof(struct timespec) = " << sizeof(timespec) << std::endl;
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
  std::cout << "failed to write sensors data to mq, errno = " << errno << std::endl;
  std::cout << "Failed to write data to mq" << std::endl;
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
  if (errno == EINVAL) std::cout << path << " is not a regular file: skipped" << std::endl;
}

void reportLongLines(std::size_t before, std::size_t after, const std::string& path) {
  if (after == before) return;
  std::cout << "discarded " << after - before << " line(s) longer than 1 MiB in " << path
            << std::endl;
}

// Sends every pair of M and T blocks of one day that carry the same second
// (see CDayPairing). False when a send failed; the rest of that day is then
// skipped.
bool replayDay(const CQueueDescriptor& queue, const std::string& mPath) {
  const std::string tPath = pairedTPath(mPath);
  std::cout << "Process file " << mPath << std::endl;
  const std::int64_t date = get_DateFromFileName(mPath);
  std::cout << "lCurDate =  " << date << std::endl;
  std::ifstream fileM;
  std::ifstream fileT;
  openRecording(fileM, mPath);
  openRecording(fileT, tPath);
  const std::size_t longLinesM = discardedLongLinesM();
  const std::size_t longLinesT = discardedLongLinesT();

  CDayPairing pairing(fileM, fileT, mPath, tPath, date, &std::cout);
  CTirelInput input{};
  bool sent = true;
  while (pairing.next(input)) {
    const auto fromDayStart = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(input.time.tv_sec) - static_cast<std::uint64_t>(date));
    if (fromDayStart % kSecondsPerHour == 0) {
      std::cout << "Time from day start " << fromDayStart / kSecondsPerHour << std::endl;
    }
    if (!sendSample(queue, input)) {
      sent = false;
      break;
    }
  }
  pairing.finish();
  reportLongLines(longLinesM, discardedLongLinesM(), mPath);
  reportLongLines(longLinesT, discardedLongLinesT(), tPath);
  if (!sent) return false;
  std::cout << "Input file ended prematurely" << std::endl;
  return true;
}

}  // namespace

void print_usage(char* programName) {
  std::cout << "usage:" << std::endl;
  std::cout << programName << " input_file_path" << std::endl;
}

int runReplay(int argc, char** argv) {
  if (argc < 2) {
    std::cout << "incorrect input parameters" << std::endl;
    print_usage(argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  std::cout << "input_folder = " << folder << std::endl;
  std::cout << "parameters count = " << argc << std::endl;
  std::cout << "NaN values is " << g_strNANValue << std::endl;
  printSizes();

  std::string refusal;
  CQueueDescriptor queue(openQueue(kInputQueueS, O_WRONLY | O_CREAT, kInputMessageSize, &refusal));
  if (!queue.valid()) {
    if (!refusal.empty()) {
      std::cout << refusal << std::endl;
    } else {
      std::cout << "failed to open mq, error: " << std::strerror(errno) << std::endl;
    }
    mq_unlink(kInputQueueS);
    return 1;
  }

  // On these two failures the queue and its name are left to the others.
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) return 1;
  if (!S_ISDIR(status.st_mode)) {
    print_usage(argv[0]);
    return 1;
  }

  std::vector<std::string> filesM;
  std::vector<std::string> filesT;
  GetFileList(folder.c_str(), filesM, true);
  // Listed for its report lines; each T file is found from its M file.
  GetFileList(folder.c_str(), filesT, false);

  bool allSent = true;
  for (const std::string& mPath : filesM) {
    if (!replayDay(queue, mPath)) allSent = false;
  }

  queue.close();
  mq_unlink(kInputQueueS);
  return allSent ? 0 : 1;
}
