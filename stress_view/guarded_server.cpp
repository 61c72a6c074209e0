#include "stress_view/guarded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "stress_view/bounded_task_queue.h"
#include "stress_view/connection_stream.h"

namespace {

std::chrono::microseconds timeoutOf(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) + std::chrono::microseconds(usec);
}

// The headers text is pasted in as it stands, so it has to be empty or consist of whole lines that
// each end in CRLF.
std::string refusal(int status, const char* statusText, const std::string& headers,
                    const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + statusText + "\r\n" + headers +
         "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

CGuardedServer::CGuardedServer(std::string refusalHeaders)
    : refusalHeaders_(std::move(refusalHeaders)) {}

// The library keeps its listening socket in svr_sock_ and sets it to INVALID_SOCKET when the
// server is stopped.
bool CGuardedServer::stopping() const { return svr_sock_ == INVALID_SOCKET; }

bool CGuardedServer::takeWaitingPlace(const std::string& address) {
  CMutexLock lock(mutex_);
  int& waiting = waitingHeads_[address];
  if (waiting >= kWaitingHeadsPerAddress) return false;
  ++waiting;
  return true;
}

void CGuardedServer::leaveWaitingPlace(const std::string& address) {
  CMutexLock lock(mutex_);
  const auto it = waitingHeads_.find(address);
  if (it != waitingHeads_.end() && --it->second <= 0) waitingHeads_.erase(it);
}

bool CGuardedServer::process_and_close_socket(socket_t socket) {
  CConnectionStream stream(socket, timeoutOf(read_timeout_sec_, read_timeout_usec_),
                           timeoutOf(write_timeout_sec_, write_timeout_usec_));
  const std::string address = peerAddressOf(socket);
  const auto isStopping = [this] { return stopping(); };
  const auto mayWait = [&] { return takeWaitingPlace(address); };
  const auto done = [&] { leaveWaitingPlace(address); };
  // The first head is due kHeadDeadline after the accept; a later one
  // kHeadDeadline after the answer before it.
  auto from = CBoundedTaskQueue::queuedAt();
  // A default time point is taken as no known accept time; counting then begins here.
  if (from == CConnectionStream::Clock::time_point{}) from = CConnectionStream::Clock::now();
  bool served = true;
  for (std::size_t count = 0; count < keep_alive_max_count_ && !stopping(); ++count) {
    // Only later requests wait here, so an idle kept-alive connection takes up no waiting place.
    // The idle time still counts towards the head: a first byte 3 s after the last answer leaves 5
    // of the 8 seconds.
    if (count > 0 &&
        !stream.awaitRequest(from + std::chrono::seconds(keep_alive_timeout_sec_), isStopping)) {
      break;
    }
    const EHeadWait head = stream.readHead(from + kHeadDeadline, isStopping, mayWait, done);
    if (head == EHeadWait::kTooLarge) {
      stream.writeAll(refusal(431, "Request Header Fields Too Large", refusalHeaders_,
                              "the request head is too large (at most " +
                                  std::to_string(kMaxHeaderLines) + " header lines, " +
                                  std::to_string(kMaxHeadBytes / 1024) + " KiB)\n"));
    } else if (head == EHeadWait::kTimedOut) {
      stream.writeAll(refusal(408, "Request Timeout", refusalHeaders_,
                              "the request head did not come in time\n"));
    } else if (head == EHeadWait::kRefused) {
      stream.writeAll(refusal(503, "Service Unavailable", refusalHeaders_,
                              "too many unfinished requests from this address\n"));
    }
    if (head != EHeadWait::kComplete) {
      // A client that sends too much is given a moment to stop; a slow one
      // only loses what it already sent.
      using std::chrono::milliseconds;
      if (head != EHeadWait::kClosed) {
        stream.closeGently(head == EHeadWait::kTooLarge ? milliseconds(1000) : milliseconds(0));
      }
      break;
    }
    // With a body announced the connection must end, or the unread body bytes would be scanned as
    // the next request's head.
    const bool last = count + 1 == keep_alive_max_count_ || stream.bodyAnnounced();
    bool closed = false;
    served = process_request(stream, last, closed, nullptr);
    from = CConnectionStream::Clock::now();
    // An event stream's connection ends with the stream: its thread is not
    // one of the page workers.
    if (!served || closed || last || !CBoundedTaskQueue::inPagePool()) break;
  }
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  // Refusals and idle ends leave this true; only process_request can make it false.
  return served;
}
