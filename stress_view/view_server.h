// The HTTP side of the view: the routes, and the rules every request goes
// through first. Safe by default:
//   - only GET (and HEAD); a Host header that does not name this server is
//     refused (421), which defeats DNS rebinding;
//   - every parameter is read strictly (request_params.h): 400 with a short
//     reason; an unknown path is 404; no file is ever served from disk;
//   - bounded: at most kMaxStreams event streams (503 beyond) on workers of
//     their own, kRequestWorkers page workers with a bounded wait list, a
//     deadline for each request head and limits on its size, a few
//     unfinished heads per client address (guarded_server.h), a read and a
//     write timeout;
//   - a request that announces a body (Content-Length other than 0, any
//     Transfer-Encoding) is refused by that header (400) and its connection
//     closed unread;
//   - every answer carries Content-Security-Policy (no script but the
//     view's own, nothing from elsewhere) and X-Content-Type-Options;
//   - nothing is written: the database is read through read-only
//     connections.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

#include "stress_view/guarded_server.h"
#include "stress_view/live_feed.h"
#include "stress_view/request_params.h"

inline constexpr int kMaxStreams = 64;
inline constexpr int kRequestWorkers = 16;
inline constexpr int kWaitingConnections = 64;
inline constexpr int kIoTimeoutSeconds = 5;

class CViewServer {
 public:
  CViewServer(std::string databasePath, SListenAddress listen, CLiveFeed& feed);

  // Binds the listening socket; the port (the chosen one for port 0), or -1
  // with error set.
  int bind(std::string& error);
  // Serves until stop(); false when serving failed.
  bool serve();
  void stop();

 private:
  void addRoutes();
  bool allowed(const httplib::Request& request, httplib::Response& response) const;
  void streamEvents(httplib::Response& response);

  std::string databasePath_;
  SListenAddress listen_;
  CLiveFeed& feed_;
  int port_ = -1;
  std::atomic<int> streams_{0};
  CGuardedServer server_;
};
