/*
 * Finds the end of a request head in bytes that arrive in pieces, noting on the way whether a
 * header announces a body. The scanner keeps its position, line start and line count between
 * calls, so each call must pass the same bytes again with the new ones behind them. Once complete
 * or too large, the verdict stays.
 */
#include "stress_view/request_head.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

bool announcesBody(std::string_view name, std::string_view value) {
  if (sameName(name, "Transfer-Encoding")) return true;
  return sameName(name, "Content-Length") && trimmed(value) != "0";
}

EHeadState CHeadScanner::scan(std::string_view head) {
  if (state_ != EHeadState::kIncomplete) return state_;
  const std::size_t end = std::min(head.size(), kMaxHeadBytes);
  for (; scanned_ < end; ++scanned_) {
    if (head[scanned_] != '\n') continue;
    std::string_view line = head.substr(lineStart_, scanned_ - lineStart_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lineStart_ = scanned_ + 1;
    if (line.empty() && lines_ > 0) {
      size_ = scanned_ + 1;
      return state_ = EHeadState::kComplete;
    }
    // The extra one is the request line: 65 lines pass, and a 66th that is not the closing empty
    // line is too large.
    if (++lines_ > kMaxHeaderLines + 1) return state_ = EHeadState::kTooLarge;
    if (lines_ > 1) {
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos &&
          announcesBody(line.substr(0, colon), line.substr(colon + 1))) {
        bodyAnnounced_ = true;
      }
    }
  }
  // Checked after the loop, so a head whose empty line ends exactly at byte 65536 is still
  // complete.
  if (head.size() >= kMaxHeadBytes) return state_ = EHeadState::kTooLarge;
  return state_;
}
