#include "result_recorder/recorder_run.h"

#include <fcntl.h>
#include <mqueue.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/exit_status.h"
#include "common/interrupt_signal.h"
#include "common/message_queue.h"
#include "common/queue_records.h"
#include "result_recorder/commit_schedule.h"
#include "result_recorder/recorder_console.h"
#include "result_recorder/results_writer.h"

namespace {

class CRecorder {
 public:
  CRecorder(CResultsWriter& writer, const CQueueDescriptor& queue)
      : writer_(writer), queue_(queue) {}

  int run() {
    for (;;) {
      ssize_t received = -1;
      const QueueOpResult outcome = runInterruptibly(
          queue_.get(), POLLIN, [&] { return receive(); }, &received,
          writer_.pendingRecords() > 0 ? &schedule_.deadline() : schedule_.idleDeadline());
      switch (outcome) {
        case QueueOpResult::Done:
          if (received != static_cast<ssize_t>(sizeof record_)) {
            return receiveFailed(EBADMSG);  // a message of the wrong size is not a record
          }
          if (!store()) return kExitFailure;
          // A burst keeps the queue from ever being empty, so the wait would
          // not let a pending signal through: look for one here too.
          if (interruptRequested()) return interrupted();
          break;
        case QueueOpResult::TimedOut:
          if (!commit()) return kExitFailure;
          truncateLogWhenIdle();
          break;
        case QueueOpResult::Interrupted:
          return interrupted();
        case QueueOpResult::Failed:
          return receiveFailed(errno);
      }
    }
  }

 private:
  ssize_t receive() {
    return mq_timedreceive(queue_.get(), reinterpret_cast<char*>(&record_), sizeof record_, nullptr,
                           &kNoWait);
  }

  bool store() {
    std::string error;
    // A failed append rolls the batch back, the record with it.
    const std::int64_t batch = writer_.pendingRecords() + 1;
    if (!writer_.append(record_, error)) {
      printRecorderError(error + " (" + std::to_string(batch) + " records of the batch lost)");
      return false;
    }
    tellFate();
    const auto now = CCommitSchedule::Clock::now();
    schedule_.recordAdded(writer_.pendingRecords(), now);
    return !schedule_.due(writer_.pendingRecords(), now) || commit();
  }

  // The first record of each kind that is kept apart is named as it comes;
  // the rest are counted in the closing line.
  void tellFate() {
    switch (writer_.lastFate()) {
      case ERecordFate::kStored:
        break;
      case ERecordFate::kSuperseded:
        if (!toldSuperseded_) {
          printRecorderError("a record of time " + std::to_string(record_.time.tv_sec) + "." +
                             std::to_string(record_.time.tv_nsec) +
                             " is stored already: the stored one kept, this one kept apart in "
                             "table superseded");
          toldSuperseded_ = true;
        }
        break;
      case ERecordFate::kRejected:
        if (!toldRejected_) {
          printRecorderError("a record that is no result (" + writer_.lastRejection() +
                             ") kept apart in table rejected");
          toldRejected_ = true;
        }
        break;
    }
  }

  bool commit() { return save(false); }

  // A log that cannot be truncated now costs space, not records: the
  // recorder goes on and tries again after the next quiet minute.
  void truncateLogWhenIdle() {
    const auto now = CCommitSchedule::Clock::now();
    if (!schedule_.checkpointDue(writer_.pendingRecords(), now)) return;
    std::string ignored;
    schedule_.checkpointed(writer_.truncateLog(ignored), now);
  }

  // Commits the open batch; at the end also ends the active events.
  bool save(bool finish) {
    const std::int64_t pending = writer_.pendingRecords();
    std::string error;
    if (!(finish ? writer_.finish(error) : writer_.commit(error))) {
      printRecorderError(error + " (" + std::to_string(pending) + " records lost)");
      return false;
    }
    schedule_.committed();
    return true;
  }

  // "N records stored", and what was kept apart when anything was.
  std::string storedText() const {
    const SWriteCounts& counts = writer_.committedCounts();
    return std::to_string(counts.stored) + " records stored" + keptApartText(counts);
  }

  // The stop came: the records the service sent before it are still taken,
  // but no more than the queue holds now, so a sender that keeps going
  // cannot hold the recorder up.
  int interrupted() {
    mq_attr attributes{};
    if (mq_getattr(queue_.get(), &attributes) == 0) {
      for (long waiting = attributes.mq_curmsgs; waiting > 0; --waiting) {
        if (receive() != static_cast<ssize_t>(sizeof record_)) break;
        if (!store()) return kExitFailure;
      }
    }
    if (!save(true)) return kExitFailure;
    printRecorderLine("interrupted, " + storedText());
    return kExitSuccess;
  }

  int receiveFailed(int errorNumber) {
    const bool saved = save(true);
    printRecorderError("mq_receive failed, errno: " + std::to_string(errorNumber) + " (" +
                       std::strerror(errorNumber) + ")");
    // The next run creates the queue anew, with the system's attributes.
    mq_unlink(kOutputQueueS);
    if (saved) printRecorderLine(storedText());
    return kExitFailure;
  }

  CResultsWriter& writer_;
  const CQueueDescriptor& queue_;
  CCommitSchedule schedule_;
  CTirelOutputS record_{};
  bool toldSuperseded_ = false;
  bool toldRejected_ = false;
};

}  // namespace

int runRecorder(const std::string& databasePath,
                const std::vector<std::pair<std::int64_t, std::int64_t>>& replace) {
  printRecorderLine("started");
  if (!installInterruptHandler()) {
    printRecorderError(std::string("failed to set interrupt handler, error: ") +
                       std::strerror(errno));
    return kExitFailure;
  }
  // The database first: a recorder that cannot store must not take records
  // off a queue that another recorder could serve.
  CResultsWriter writer;
  std::string error;
  if (!writer.open(databasePath, error)) {
    printRecorderError(error);
    return kExitFailure;
  }
  writer.replaceRanges(replace);
  const CQueueDescriptor queue =
      openQueueOrExplain(kOutputQueueS, O_RDONLY | O_CREAT, kOutputMessageSizeS, error);
  if (!queue.valid()) {
    printRecorderError(error);
    return kExitFailure;
  }
  printRecorderLine("recording into " + databasePath);
  CRecorder recorder(writer, queue);
  return recorder.run();
}
