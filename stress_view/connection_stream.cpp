/*
 * Reads and writes one socket through a single receive buffer, so that a request head can be
 * checked before the HTTP library parses it. readHead and awaitRequest append to buffer_ through
 * receive and leave the new bytes unconsumed; read then hands them out by moving position_, and
 * turns to the socket once the buffer is used up. Deadline waits run in slices from remaining,
 * with stopping() asked between them, whereas the stream overrides wait their whole timeout in one
 * poll. The socket is not closed here; that stays with the caller.
 */
#include "stress_view/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// A wait is cut into slices this long so that a stopping server is seen.
constexpr milliseconds kWaitSlice{200};

// On false neither output has been touched, so callers keep whatever they put there before.
bool addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    if (inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return false;
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return false;
    port = ntohs(v6.sin6_port);
  } else {
    return false;
  }
  ip = text;
  return true;
}

// Zero means the time is up, so a live remainder must not round down to it: the added millisecond
// turns 0.4 ms left into a 1 ms wait. With 5 s left the result is one 200 ms slice, and callers
// loop until they get zero.
milliseconds remaining(CConnectionStream::Clock::time_point until) {
  const auto left = until - CConnectionStream::Clock::now();
  if (left <= CConnectionStream::Clock::duration::zero()) return milliseconds(0);
  return std::min(kWaitSlice, duration_cast<milliseconds>(left) + milliseconds(1));
}

}  // namespace

std::string peerAddressOf(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  std::string ip;
  int port = 0;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return ip;
  addressOf(address, ip, port);
  return ip;
}

CConnectionStream::CConnectionStream(int socket, std::chrono::microseconds readTimeout,
                                     std::chrono::microseconds writeTimeout)
    : socket_(socket), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

// A hang-up or socket error also gives true, since poll reports those unasked; the recv or send
// that follows finds out which it was. A failed poll counts as nothing ready. After a signal the
// full timeout starts again.
bool CConnectionStream::waitFor(short events, milliseconds timeout) const {
  pollfd descriptor{socket_, events, 0};
  for (;;) {
    const int ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool CConnectionStream::receive(std::size_t room) {
  if (position_ > 0) {
    buffer_.erase(0, position_);
    position_ = 0;
  }
  const std::size_t chunk = std::min<std::size_t>(room, 16 * 1024);
  const std::size_t before = buffer_.size();
  // The buffer grows first so that recv can write straight into it, then is cut to what came. With
  // 100 bytes held and 40 received into a 16384-byte chunk its size goes 100, 16484, 140; on an
  // error or close it returns to 100.
  buffer_.resize(before + chunk);
  ssize_t got = -1;
  do {
    got = ::recv(socket_, buffer_.data() + before, chunk, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  buffer_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  // poll can announce data that is not there when it is read, so an empty socket is no failure and
  // the caller waits again. Zero bytes mean the client closed its side.
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  return got > 0;
}

bool CConnectionStream::awaitRequest(Clock::time_point until,
                                     const std::function<bool()>& stopping) {
  while (buffered() == 0) {
    if (stopping()) return false;
    const milliseconds wait = remaining(until);
    if (wait.count() == 0) return false;
    if (waitFor(POLLIN, wait) && !receive(kMaxHeadBytes)) return false;
  }
  return true;
}

EHeadWait CConnectionStream::readHead(Clock::time_point deadline,
                                      const std::function<bool()>& stopping,
                                      const std::function<bool()>& mayWait,
                                      const std::function<void()>& done) {
  // Consumed bytes go first, because the scanner gets the whole buffer and has to find the new
  // head at its start.
  if (position_ > 0) {
    buffer_.erase(0, position_);
    position_ = 0;
  }
  CHeadScanner scanner;
  bool waiting = false;
  EHeadWait result = EHeadWait::kClosed;
  for (;;) {
    // Scanning comes before the checks of time and stopping, so a head already buffered whole is
    // accepted even past the deadline and without asking mayWait.
    const EHeadState state = scanner.scan(buffer_);
    if (state == EHeadState::kComplete) {
      bodyAnnounced_ = scanner.bodyAnnounced();
      result = EHeadWait::kComplete;
      break;
    }
    if (state == EHeadState::kTooLarge) {
      result = EHeadWait::kTooLarge;
      break;
    }
    if (stopping()) break;
    const milliseconds wait = remaining(deadline);
    if (wait.count() == 0) {
      result = EHeadWait::kTimedOut;
      break;
    }
    if (!waiting) {
      if (!mayWait()) {
        result = EHeadWait::kRefused;
        break;
      }
      waiting = true;
    }
    // Never more than one byte past the limit is held.
    if (waitFor(POLLIN, wait) && !receive(kMaxHeadBytes + 1 - buffer_.size())) break;
  }
  // The cases above break instead of returning so that a place granted by mayWait is given back on
  // each way out. After a refusal waiting is still false, and done is not called.
  if (waiting) done();
  return result;
}

void CConnectionStream::writeAll(const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = write(text.data() + sent, text.size() - sent);
    // The rest of the text is dropped without notice to the caller.
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

void CConnectionStream::closeGently(milliseconds linger) {
  ::shutdown(socket_, SHUT_WR);
  constexpr std::size_t kMaxDropped = 1024 * 1024;
  const Clock::time_point until = Clock::now() + linger;
  char sink[16 * 1024];
  for (std::size_t dropped = 0; dropped < kMaxDropped;) {
    const milliseconds wait = remaining(until);
    // With a linger of zero this still drains what has already arrived and returns at the first
    // poll that finds nothing. The deadline is checked only on such an empty poll, so kMaxDropped
    // is what ends the loop for a client that never pauses.
    if (!waitFor(POLLIN, wait)) {
      if (wait.count() == 0) return;
      continue;
    }
    const ssize_t got = ::recv(socket_, sink, sizeof sink, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    if (got > 0) dropped += static_cast<std::size_t>(got);
  }
}

bool CConnectionStream::is_readable() const {
  return buffered() > 0 || waitFor(POLLIN, duration_cast<milliseconds>(readTimeout_));
}

bool CConnectionStream::is_writable() const {
  return waitFor(POLLOUT, duration_cast<milliseconds>(writeTimeout_));
}

// Buffered bytes and fresh ones are not mixed in one call: with 300 bytes buffered and a size of
// 4096 it returns 300, and the next call goes to the socket. A timeout gives -1, a close by the
// client 0.
ssize_t CConnectionStream::read(char* ptr, size_t size) {
  if (buffered() > 0) {
    const std::size_t count = std::min(size, buffered());
    std::copy_n(buffer_.data() + position_, count, ptr);
    position_ += count;
    return static_cast<ssize_t>(count);
  }
  if (!is_readable()) return -1;
  ssize_t got = -1;
  do {
    got = ::recv(socket_, ptr, size, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

ssize_t CConnectionStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  ssize_t wrote = -1;
  do {
    // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of raising
    // SIGPIPE, which by default ends the process.
    wrote = ::send(socket_, ptr, size, MSG_NOSIGNAL);
  } while (wrote < 0 && errno == EINTR);
  return wrote;
}

void CConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    addressOf(address, ip, port);
  }
}

void CConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    addressOf(address, ip, port);
  }
}
