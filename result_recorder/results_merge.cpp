/*
 * Combines several results databases into one by replaying their rows through a single results
 * writer. The time span of each shard is read first; the spans are sorted and, without overwrite,
 * compared with each other and with the target's rows. The writer opens the target after these
 * checks, so an overlap is refused before anything is written. Each shard is then read row by row,
 * rebuilt into queue records and appended, with one finish after the last shard.
 */
#include "result_recorder/results_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "common/result_nodes.h"
#include "result_recorder/recorder_console.h"
#include "result_recorder/results_reader.h"
#include "result_recorder/results_writer.h"

namespace {

// Rows wait in an open transaction until this many are pending. Batches committed before a later
// failure are not undone here, so a failed merge can leave part of the shards' rows in the target.
constexpr std::int64_t kRowsPerTransaction = 65536;

// first and last are whole seconds and both inclusive. They mean nothing while rows is 0, so test
// rows before using them.
struct SShardSpan {
  std::string path;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t rows = 0;
};

void fail(const std::string& message) { printDiagnosticLine("Result recorder: " + message); }

// The time span of a database's rows; false with error for a file that is
// no results database of ours.
bool readSpan(const std::string& path, SShardSpan& span, std::string& error) {
  CResultsReader reader;
  std::vector<SStoredDay> days;
  if (!reader.open(path, error) || !reader.listDays(days, error)) return false;
  span.path = path;
  // Starting from the opposite extremes lets the first day set both ends. A database without rows
  // keeps first at the maximum and so sorts behind the shards that have rows.
  span.first = std::numeric_limits<std::int64_t>::max();
  span.last = std::numeric_limits<std::int64_t>::min();
  for (const SStoredDay& day : days) {
    span.first = std::min(span.first, day.firstSec);
    span.last = std::max(span.last, day.lastSec);
    span.rows += day.records;
  }
  return true;
}

// Sharing a single second is enough, whatever the nanoseconds: 0 to 99 and 99 to 200 overlap, 0 to
// 99 and 100 to 200 do not. The rows test keeps the zero span of a missing target from matching.
bool overlaps(const SShardSpan& a, const SShardSpan& b) {
  return a.rows > 0 && b.rows > 0 && a.first <= b.last && b.first <= a.last;
}

// A family other than kType1 and kType2 goes to the pipe arrays. The index is the node's slot
// within its family, not its position in kResultNodes.
void setNodeValues(CTirelOutputS& record, const SResultNode& node, const SNodeValues& values) {
  double* sigmaB = record.sigmaBPipe;
  double* sigmaR = record.sigmaRPipe;
  std::int32_t* exceeded = record.exceededPipe;
  if (node.family == EResultNodeFamily::kType1) {
    sigmaB = record.sigmaB1;
    sigmaR = record.sigmaR1;
    exceeded = record.exceeded1;
  } else if (node.family == EResultNodeFamily::kType2) {
    sigmaB = record.sigmaB2;
    sigmaR = record.sigmaR2;
    exceeded = record.exceeded2;
  }
  sigmaB[node.slot] = values.sigmaB;
  sigmaR[node.slot] = values.sigmaR;
  exceeded[node.slot] = values.exceeded;
}

}  // namespace

int mergeShards(const std::string& target, const std::vector<std::string>& shards, bool overwrite) {
  std::string error;
  std::vector<SShardSpan> spans;
  for (const std::string& shard : shards) {
    SShardSpan span;
    if (!readSpan(shard, span, error)) {
      fail(error);
      return kExitFailure;
    }
    spans.push_back(span);
  }
  struct stat targetStatus;
  // Device and inode are compared because the same file can be reached by another spelling of the
  // path or through a link.
  if (::stat(target.c_str(), &targetStatus) == 0) {
    for (const std::string& shard : shards) {
      struct stat shardStatus;
      if (::stat(shard.c_str(), &shardStatus) == 0 && shardStatus.st_dev == targetStatus.st_dev &&
          shardStatus.st_ino == targetStatus.st_ino) {
        fail(shard + " is the target itself");
        return kExitFailure;
      }
    }
  }
  // Both the appending in time order and the joining of ranges below, which looks at the last
  // range alone, need ascending starts.
  std::sort(spans.begin(), spans.end(),
            [](const SShardSpan& a, const SShardSpan& b) { return a.first < b.first; });
  SShardSpan existing;
  struct stat status;
  // A target that is absent or has size zero is not read; existing then keeps 0 rows and overlaps
  // nothing.
  if (::lstat(target.c_str(), &status) == 0 && status.st_size > 0 &&
      !readSpan(target, existing, error)) {
    fail(error);
    return kExitFailure;
  }
  if (!overwrite) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (overlaps(spans[i], existing)) {
        fail(spans[i].path + " overlaps the rows already in " + target +
             "; --overwrite merges anyway");
        return kExitFailure;
      }
      for (std::size_t j = i + 1; j < spans.size(); ++j) {
        if (overlaps(spans[i], spans[j])) {
          fail(spans[i].path + " and " + spans[j].path +
               " overlap in time; --overwrite merges anyway");
          return kExitFailure;
        }
      }
    }
  }

  CResultsWriter writer;
  if (!writer.open(target, error)) {
    fail(error);
    return kExitFailure;
  }
  if (overwrite) {
    // The shards' spans replace what the target holds there; where shards
    // overlap each other, the row merged first stays.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (const SShardSpan& span : spans) {
      if (span.rows == 0) continue;
      // Ranges end one past the last second, so that whole second is covered. Spans 100 to 199 and
      // 150 to 299 become 100 to 300 exclusive, while a span starting at 200 opens a range of its
      // own.
      if (!ranges.empty() && span.first < ranges.back().second) {
        ranges.back().second = std::max(ranges.back().second, span.last + 1);
      } else {
        ranges.emplace_back(span.first, span.last + 1);
      }
    }
    writer.replaceRanges(std::move(ranges));
  }
  for (const SShardSpan& span : spans) {
    CResultsReader reader;
    bool stored = reader.open(span.path, error);
    std::string storeError;
    if (stored) {
      const bool read = reader.forEachRow(
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
          [&](const SResultRow& row) {
            // The callback cannot stop the reader, so after a failed append the remaining rows are
            // passed over and storeError keeps the cause.
            if (!stored) return;
            CTirelOutputS record{};
            record.time.tv_sec = static_cast<std::time_t>(row.sec);
            record.time.tv_nsec = static_cast<long>(row.nsec);
            for (int n = 0; n < kResultNodeCount; ++n) {
              setNodeValues(record, kResultNodes[n], row.nodes[n]);
            }
            stored = writer.append(record, storeError) &&
                     (writer.pendingRecords() < kRowsPerTransaction || writer.commit(storeError));
          },
          error);
      // The writer's message takes precedence over what the reader left in error. A read that
      // fails while storing went well keeps the reader's message.
      if (!stored) error = storeError;
      stored = stored && read;
    }
    // The remainder of a shard is committed before the next shard is opened; after a failure the
    // commit is skipped.
    if (!stored || !writer.commit(error)) {
      fail(error);
      return kExitFailure;
    }
  }
  // The shards' rows went through one writer in time order, so a stretch
  // over the limit that crosses from one shard into the next is one event;
  // what is still over the limit at the end ends as end_of_data.
  if (!writer.finish(error)) {
    fail(error);
    return kExitFailure;
  }
  // Rows added and records kept apart (a time already stored, under
  // --overwrite) are counted apart, as the recorder counts them.
  const SWriteCounts& counts = writer.committedCounts();
  printRecorderLine("merged " + std::to_string(counts.stored) + " records of " +
                    std::to_string(spans.size()) + " shards into " + target +
                    keptApartText(counts));
  return kExitSuccess;
}
