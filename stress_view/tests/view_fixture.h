// Test support of the live view: result records written the way the
// recorder writes them, the stress_view program started on a free port, and
// plain HTTP requests to it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/console_texts.h"
#include "common/queue_records.h"
#include "common/result_nodes.h"
#include "common/testing/process_runner.h"
#include "result_recorder/results_writer.h"

namespace viewtest {

inline void setNode(CTirelOutputS& record, int index, double sigmaB, double sigmaR,
                    std::int32_t exceeded) {
  const SResultNode& node = kResultNodes[index];
  switch (node.family) {
    case EResultNodeFamily::kType1:
      record.sigmaB1[node.slot] = sigmaB;
      record.sigmaR1[node.slot] = sigmaR;
      record.exceeded1[node.slot] = exceeded;
      return;
    case EResultNodeFamily::kType2:
      record.sigmaB2[node.slot] = sigmaB;
      record.sigmaR2[node.slot] = sigmaR;
      record.exceeded2[node.slot] = exceeded;
      return;
    case EResultNodeFamily::kPipe:
      break;
  }
  record.sigmaBPipe[node.slot] = sigmaB;
  record.sigmaRPipe[node.slot] = sigmaR;
  record.exceededPipe[node.slot] = exceeded;
}

// SigmaR of node n at second s: each node its own level, moving with time.
inline double ordinaryValue(int n, std::int64_t s) { return 300 + 5 * n + (s % 60); }

// A record of second sec with ordinary values; over lists the nodes that
// are over the limit in it (SigmaR 600, flag 1).
inline CTirelOutputS makeRecord(std::int64_t sec, const std::vector<int>& over = {}) {
  CTirelOutputS record;
  std::memset(&record, 0, sizeof record);
  record.time.tv_sec = sec;
  for (int n = 0; n < kResultNodeCount; ++n) {
    setNode(record, n, 100 + n, ordinaryValue(n, sec), 0);
  }
  for (int n : over) setNode(record, n, 150, 600 + (sec % 10), 1);
  return record;
}

// Appends and commits one record per second from..to-1 through a writer
// that stays open, as the running recorder's does: its running events stay
// active.
inline void appendRecords(CResultsWriter& writer, std::int64_t from, std::int64_t to,
                          const std::vector<int>& over = {}) {
  std::string error;
  for (std::int64_t s = from; s < to; ++s) {
    ASSERT_TRUE(writer.append(makeRecord(s, over), error)) << error;
  }
  ASSERT_TRUE(writer.commit(error)) << error;
}

// Writes one committed record per second from..to-1; the writer then ends
// (its events that were running end with the data).
inline void writeRecords(const std::string& path, std::int64_t from, std::int64_t to,
                         const std::vector<int>& over = {}) {
  CResultsWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, error)) << error;
  for (std::int64_t s = from; s < to; ++s) {
    ASSERT_TRUE(writer.append(makeRecord(s, over), error)) << error;
  }
  ASSERT_TRUE(writer.finish(error)) << error;
}

// stress_view on a free loopback port; the port is read from its first line.
class RunningView {
 public:
  explicit RunningView(const std::string& database, const std::string& staleAfter = "10",
                       const std::string& listen = "127.0.0.1:0")
      : process_({STRESS_VIEW_BIN, database, "--listen", listen, "--stale-after", staleAfter}) {
    if (!process_.waitForOutput(kViewServingLine)) return;
    const std::string out = process_.output();
    const std::size_t at = out.find(listen.substr(0, listen.rfind(':') + 1));
    if (at == std::string::npos) return;
    port_ = std::stoi(out.substr(at + listen.rfind(':') + 1));
  }
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  testsupport::ChildProcess& process() { return process_; }

 private:
  testsupport::ChildProcess process_;
  int port_ = -1;
};

struct SReply {
  int status = 0;  // 0: no answer (connection refused or closed)
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

inline SReply get(int port, const std::string& path, const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(20, 0);
  SReply reply;
  if (auto result = client.Get(path, headers)) {
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
  }
  return reply;
}

}  // namespace viewtest
