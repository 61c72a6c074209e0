// e2e_relay: the machine's floor for an emulation run. Three of these pass
// records through the same two queues as the real programs, computing
// nothing, so a day's replay can be compared with what the queues and the
// file reads alone cost.
//
//   e2e_relay source COUNT M_FILE T_FILE   reads both files once, spread over
//                                          the records, and sends COUNT input
//                                          records
//   e2e_relay source-first COUNT M_FILE T_FILE
//                                          reads both files once, whole, then
//                                          sends COUNT input records
//   e2e_relay pass COUNT                   input queue -> output queue
//   e2e_relay sink COUNT                   takes COUNT output records
//
// Exits 0 after COUNT records, 1 on any failure.
#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/message_queue.h"
#include "common/queue_records.h"

namespace {

int fail(const char* what) {
  std::printf("e2e_relay: %s failed: %s\n", what, std::strerror(errno));
  return 1;
}

bool receiveRecord(mqd_t queue, void* record, std::size_t size) {
  for (;;) {
    const ssize_t received = mq_receive(queue, static_cast<char*>(record), size, nullptr);
    if (received == static_cast<ssize_t>(size)) return true;
    if (received >= 0 || errno != EINTR) return false;
  }
}

bool sendRecord(mqd_t queue, const void* record, std::size_t size) {
  while (mq_send(queue, static_cast<const char*>(record), size, 0) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Reads a file front to back in step with the records, as the replay
// program does: before record i, the first (i + 1) / count of it.
class CSpreadReader {
 public:
  CSpreadReader(const char* path, long count) : fd_(::open(path, O_RDONLY)), count_(count) {
    if (fd_ >= 0) size_ = ::lseek(fd_, 0, SEEK_END);
    if (fd_ >= 0) ::lseek(fd_, 0, SEEK_SET);
  }
  ~CSpreadReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  CSpreadReader(const CSpreadReader&) = delete;
  CSpreadReader& operator=(const CSpreadReader&) = delete;

  bool valid() const { return fd_ >= 0 && size_ >= 0; }
  // Reads up to the share of record `index`; the bytes land in `buffer`.
  bool advanceTo(long index, char* buffer, std::size_t bufferSize) {
    const off_t target = static_cast<off_t>((static_cast<__int128>(size_) * (index + 1)) / count_);
    while (done_ < target) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<off_t>(target - done_, static_cast<off_t>(bufferSize)));
      const ssize_t got = ::read(fd_, buffer, want);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done_ += got;
    }
    return true;
  }

 private:
  int fd_;
  long count_;
  off_t size_ = -1;
  off_t done_ = 0;
};

// Reads the whole file through a small buffer, as a reader that keeps
// nothing would.
bool readWhole(const char* path, char* buffer, std::size_t bufferSize) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  ssize_t got;
  while ((got = ::read(fd, buffer, bufferSize)) != 0) {
    if (got < 0 && errno != EINTR) break;
  }
  ::close(fd);
  return got == 0;
}

int runSourceFilesFirst(long count, const char* mPath, const char* tPath) {
  static char buffer[1 << 16];
  if (!readWhole(mPath, buffer, sizeof buffer) || !readWhole(tPath, buffer, sizeof buffer)) {
    return fail("reading the recorded files");
  }
  CQueueDescriptor queue(openQueue(kInputQueueS, O_WRONLY | O_CREAT, kInputMessageSize));
  if (!queue.valid()) return fail("mq_open of the input queue");
  CTirelInput record{};
  std::memcpy(record.valuesM, buffer, sizeof record.valuesM);
  for (long index = 0; index < count; ++index) {
    record.time.tv_sec = index;
    if (!sendRecord(queue.get(), &record, sizeof record)) return fail("mq_send");
  }
  return 0;
}

int runSource(long count, const char* mPath, const char* tPath) {
  CSpreadReader mFile(mPath, count);
  CSpreadReader tFile(tPath, count);
  if (!mFile.valid() || !tFile.valid()) return fail("opening the recorded files");
  CQueueDescriptor queue(openQueue(kInputQueueS, O_WRONLY | O_CREAT, kInputMessageSize));
  if (!queue.valid()) return fail("mq_open of the input queue");
  static char buffer[1 << 16];
  CTirelInput record{};
  for (long index = 0; index < count; ++index) {
    if (!mFile.advanceTo(index, buffer, sizeof buffer) ||
        !tFile.advanceTo(index, buffer, sizeof buffer)) {
      return fail("reading the recorded files");
    }
    record.time.tv_sec = index;
    std::memcpy(record.valuesM, buffer, sizeof record.valuesM);
    if (!sendRecord(queue.get(), &record, sizeof record)) return fail("mq_send");
  }
  return 0;
}

int runPass(long count) {
  CQueueDescriptor input(openQueue(kInputQueueS, O_RDONLY | O_CREAT, kInputMessageSize));
  if (!input.valid()) return fail("mq_open of the input queue");
  CQueueDescriptor output(openQueue(kOutputQueueS, O_WRONLY | O_CREAT, kOutputMessageSizeS));
  if (!output.valid()) return fail("mq_open of the output queue");
  CTirelInput record{};
  CTirelOutputS result{};
  for (long index = 0; index < count; ++index) {
    if (!receiveRecord(input.get(), &record, sizeof record)) return fail("mq_receive");
    result.time = record.time;
    if (!sendRecord(output.get(), &result, sizeof result)) return fail("mq_send");
  }
  return 0;
}

int runSink(long count) {
  CQueueDescriptor output(openQueue(kOutputQueueS, O_RDONLY | O_CREAT, kOutputMessageSizeS));
  if (!output.valid()) return fail("mq_open of the output queue");
  CTirelOutputS result{};
  for (long index = 0; index < count; ++index) {
    if (!receiveRecord(output.get(), &result, sizeof result)) return fail("mq_receive");
  }
  return 0;
}

bool parseCount(std::string_view text, long& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count > 0;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 0;
  if (argc >= 3 && parseCount(argv[2], count)) {
    const std::string_view role = argv[1];
    if (role == "source" && argc == 5) return runSource(count, argv[3], argv[4]);
    if (role == "source-first" && argc == 5) return runSourceFilesFirst(count, argv[3], argv[4]);
    if (role == "pass" && argc == 3) return runPass(count);
    if (role == "sink" && argc == 3) return runSink(count);
  }
  std::printf(
      "usage: %s source COUNT M_FILE T_FILE | source-first COUNT M_FILE T_FILE | pass COUNT |"
      " sink COUNT\n",
      argv[0]);
  return 1;
}
