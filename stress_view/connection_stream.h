// One accepted connection as the HTTP library's stream, with the head of
// each request read by the view itself first: the library then parses a
// head that is known to be complete and within the limits of
// request_head.h, so it never waits on a dripping client nor stores more
// than kMaxHeadBytes of one. Bytes after a head stay buffered for the next
// request.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "stress_view/request_head.h"

enum class EHeadWait {
  kComplete,  // a head within the limits is buffered
  kTooLarge,  // more header lines or head bytes than the limits
  kTimedOut,  // the deadline passed first
  kClosed,    // the client closed, a read failed, or the server stops
  kRefused,   // it would have to wait, and mayWait said no
};

class CConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  CConnectionStream(int socket, std::chrono::microseconds readTimeout,
                    std::chrono::microseconds writeTimeout);

  // Waits until the next request's first byte comes (or one is buffered);
  // false when the client closed, the timeout passed or stopping() said so.
  bool awaitRequest(Clock::time_point until, const std::function<bool()>& stopping);
  // Reads the next request's head until it is complete, too large or the
  // deadline passes. Before the first wait for more bytes mayWait() is
  // asked once; done() is called once after such a wait ends.
  EHeadWait readHead(Clock::time_point deadline, const std::function<bool()>& stopping,
                     const std::function<bool()>& mayWait, const std::function<void()>& done);
  // Of the head readHead found complete: whether it announces a body.
  bool bodyAnnounced() const { return bodyAnnounced_; }
  // Writes a whole answer, best effort within the write timeout.
  void writeAll(const std::string& text);
  // Ends the connection after a refusal: stops sending, then reads and drops
  // what the client still sends for up to `linger`, so that closing with
  // unread bytes does not reset the connection before the client read the
  // answer.
  void closeGently(std::chrono::milliseconds linger);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  // Waits for events within the timeout; true when one came.
  bool waitFor(short events, std::chrono::milliseconds timeout) const;
  // Appends what one read brings, at most `room` bytes; false at the end.
  bool receive(std::size_t room);
  std::size_t buffered() const { return buffer_.size() - position_; }

  int socket_;
  std::chrono::microseconds readTimeout_, writeTimeout_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool bodyAnnounced_ = false;
};

// The address of a peer as text ("127.0.0.1", "::1"); empty when unknown.
std::string peerAddressOf(int socket);
