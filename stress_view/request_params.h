// Strict readers of everything a request brings: the Host header, node
// names, days, time ranges and widths. Each answers either a value or a
// short reason that the server sends back with status 400, so a request
// the view does not understand is refused, never guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendar.h"

// Where the view listens: an IPv4 address or a bracketed IPv6 address, and
// a port (0: any free port, told on the first line).
struct SListenAddress {
  std::string host;  // as given, without brackets: "127.0.0.1", "::1", "0.0.0.0"
  bool ipv6 = false;
  int port = 0;
  bool loopback() const;
  bool wildcard() const;  // every address of the machine
};

// "ADDRESS:PORT" with ADDRESS a dotted IPv4 address or [IPv6]; nothing for
// anything else (names included: the view binds an address, not a name).
std::optional<SListenAddress> parseListenAddress(std::string_view text);

// The Host header a browser sends when it was pointed at this server. Names
// other than "localhost" (on a loopback listen) are refused: a name that
// resolves to this address by someone else's choice (DNS rebinding) must
// not reach the page. On a wildcard listen any IP literal with the port is
// taken, since a literal cannot be rebound.
bool hostAllowed(std::string_view host, const SListenAddress& listen, int boundPort);

// Decimal integers only: no sign unless allowed, no blanks, no leading '+',
// no overflow.
std::optional<std::int64_t> parseInteger(std::string_view text, bool allowNegative);

// Index of the node whose SigmaR or SigmaB name this is; sigmaR tells which.
struct SNodeChoice {
  int node = 0;
  bool sigmaR = true;
};
std::optional<SNodeChoice> parseNodeName(std::string_view text);

// A day strictly as YYYY-MM-DD that exists in the calendar.
std::optional<SLocalDay> parseDayText(std::string_view text);

// The query parameters as the server got them (name, value), in order.
using SQueryParams = std::vector<std::pair<std::string, std::string>>;

// /api/series?node=&from=&to=&width=: node required; from and to epoch
// seconds with from < to and to - from at most kMaxSeriesSpan; width
// 1..kMaxSeriesWidth (default kDefaultSeriesWidth). Unknown or repeated
// parameters are refused.
inline constexpr std::int64_t kMaxSeriesSpan = 2 * 86400;
inline constexpr int kMaxSeriesWidth = 4000;
inline constexpr int kDefaultSeriesWidth = 480;
struct SSeriesQuery {
  SNodeChoice node;
  std::int64_t from = 0;
  std::int64_t to = 0;
  int width = kDefaultSeriesWidth;
};
bool parseSeriesQuery(const SQueryParams& params, SSeriesQuery& query, std::string& reason);

// /api/events?day=: day optional (today when absent).
bool parseEventsQuery(const SQueryParams& params, std::optional<SLocalDay>& day,
                      std::string& reason);

// A request without parameters; reason names the first one given.
bool parseNoParams(const SQueryParams& params, std::string& reason);
