// The HTTP library's server with the view's own handling of each
// connection: every request head is read by CConnectionStream within a
// deadline counted from the connection's accept (or the end of the previous
// answer), at most kMaxHeadBytes and kMaxHeaderLines of it, and an address
// may keep only a few connections waiting for their heads. Refusals are
// answered here, before the library stores anything of the request:
//   408 the head did not come in time, 431 the head is too large,
//   503 too many unfinished requests from the client's address.
// A request whose head announces a body is answered (the routes refuse it)
// and its connection closed, so its body is never read.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <string>

#include "common/annotated_mutex.h"

inline constexpr std::chrono::seconds kHeadDeadline{8};
// Connections of one address that may wait for their head at once.
inline constexpr int kWaitingHeadsPerAddress = 8;

class CGuardedServer : public httplib::Server {
 public:
  // The headers every refusal made here carries besides its status line.
  explicit CGuardedServer(std::string refusalHeaders);

 private:
  bool process_and_close_socket(socket_t socket) override;
  bool takeWaitingPlace(const std::string& address) EXCLUDES(mutex_);
  void leaveWaitingPlace(const std::string& address) EXCLUDES(mutex_);
  bool stopping() const;

  std::string refusalHeaders_;
  CMutex mutex_;
  std::map<std::string, int> waitingHeads_ GUARDED_BY(mutex_);
};
