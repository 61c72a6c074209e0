// The head of one HTTP request (request line and header lines) as it comes
// in, judged before the HTTP library sees any of it: the library stores
// every header line before a handler can count them, so a client could
// make the view hold any amount of memory. The scanner walks the bytes once
// as they arrive and stops at the limits.
#pragma once

#include <cstddef>
#include <string_view>

// Header lines of one request (the request line not counted) and bytes of
// its whole head, terminating empty line included. A browser sends about a
// dozen lines and a few KiB.
inline constexpr std::size_t kMaxHeaderLines = 64;
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// True for a header that says a body follows: a Content-Length other than 0
// or any Transfer-Encoding. The view's requests have no body, and refusing
// by the header means the body is never read.
bool announcesBody(std::string_view name, std::string_view value);

enum class EHeadState { kIncomplete, kComplete, kTooLarge };

class CHeadScanner {
 public:
  // head: every byte of the request received so far, from its first; each
  // call looks only at the bytes added since the last.
  EHeadState scan(std::string_view head);
  // Of a complete head: its size in bytes and whether it announces a body.
  std::size_t size() const { return size_; }
  bool bodyAnnounced() const { return bodyAnnounced_; }

 private:
  std::size_t scanned_ = 0;
  std::size_t lineStart_ = 0;
  std::size_t lines_ = 0;  // complete lines, the request line included
  std::size_t size_ = 0;
  bool bodyAnnounced_ = false;
  EHeadState state_ = EHeadState::kIncomplete;
};
