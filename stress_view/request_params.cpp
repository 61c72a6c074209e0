/*
 * Turns the listen address, the Host header and query parameters from text into checked values.
 * The query readers first run onlyKnown over the names, then fetch each value with single and
 * convert it; the first check that fails sets the reason and ends the reading. Listen address and
 * Host header share splitHostPort and parsePort, so both follow the same form, and ports, times
 * and widths all go through parseInteger.
 */
#include "stress_view/request_params.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "common/result_nodes.h"

namespace {

bool isIpv4Literal(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isIpv6Literal(const std::string& text) {
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Splits "HOST:PORT" or "[V6]:PORT"; false when the form is wrong.
bool splitHostPort(std::string_view text, std::string& host, bool& ipv6, std::string_view& port) {
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // The length test comes before the look at the character behind the bracket, so "[::1]"
    // without a port is refused and not read past its end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = std::string(text.substr(1, close - 1));
    ipv6 = true;
    port = text.substr(close + 2);
    return isIpv6Literal(host);
  }
  // The last colon splits, so "::1:80" gives the host "::1" marked as not IPv6; the callers then
  // refuse it, since it is no IPv4 literal.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = std::string(text.substr(0, colon));
  ipv6 = false;
  port = text.substr(colon + 1);
  return true;
}

std::optional<int> parsePort(std::string_view text) {
  const auto port = parseInteger(text, false);
  // At most five characters, so "00080" is port 80 but "000080" is refused. Port 0 passes, as a
  // listen address may ask for any free port.
  if (!port || *port > 65535 || text.size() > 5) return std::nullopt;
  return static_cast<int>(*port);
}

// Null means absent or repeated; after onlyKnown has passed, it can only mean absent.
const std::string* single(const SQueryParams& params, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& [key, value] : params) {
    if (key == name) {
      if (found) return nullptr;
      found = &value;
    }
  }
  return found;
}

// Every parameter is one of the known names and none is repeated.
bool onlyKnown(const SQueryParams& params, std::initializer_list<std::string_view> known,
               std::string& reason) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string& key = params[i].first;
    bool isKnown = false;
    for (std::string_view name : known) isKnown = isKnown || key == name;
    if (!isKnown) {
      reason = "unknown parameter";
      return false;
    }
    // Comparing with all earlier names stays cheap: unknown names are refused above, so with four
    // known names the fifth parameter at the latest ends the loop.
    for (std::size_t j = 0; j < i; ++j) {
      if (params[j].first == key) {
        reason = "parameter " + key + " given twice";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool SListenAddress::loopback() const {
  if (ipv6) return host == "::1";
  return host.rfind("127.", 0) == 0;
}

bool SListenAddress::wildcard() const { return ipv6 ? host == "::" : host == "0.0.0.0"; }

std::optional<SListenAddress> parseListenAddress(std::string_view text) {
  SListenAddress address;
  std::string_view port;
  if (!splitHostPort(text, address.host, address.ipv6, port)) return std::nullopt;
  if (!address.ipv6 && !isIpv4Literal(address.host)) return std::nullopt;
  const auto number = parsePort(port);
  if (!number) return std::nullopt;
  address.port = *number;
  return address;
}

bool hostAllowed(std::string_view host, const SListenAddress& listen, int boundPort) {
  // A browser leaves the default port out of the header: no port names 80.
  std::string full(host);
  if (!host.empty() &&
      (host.front() == '[' ? host.back() == ']' : host.find(':') == std::string_view::npos)) {
    full += ":80";
  }
  std::string name;
  bool ipv6 = false;
  std::string_view portText;
  if (!splitHostPort(full, name, ipv6, portText)) return false;
  const auto port = parsePort(portText);
  // Compared with the port really bound, since listen.port is 0 when any free port was asked for.
  if (!port || *port != boundPort) return false;
  if (listen.loopback() && name == "localhost" && !ipv6) return true;
  // Only a wildcard listen takes literals of both families; otherwise the bytes compared below
  // would belong to addresses of different lengths.
  if (ipv6 != listen.ipv6 && !listen.wildcard()) return false;
  if (listen.wildcard()) return ipv6 ? isIpv6Literal(name) : isIpv4Literal(name);
  if (!(ipv6 ? isIpv6Literal(name) : isIpv4Literal(name))) return false;
  // Compare addresses, not spellings: "[::1]" and "[0:0::1]" are one.
  unsigned char a[16] = {}, b[16] = {};
  const int family = ipv6 ? AF_INET6 : AF_INET;
  return inet_pton(family, name.c_str(), a) == 1 &&
         inet_pton(family, listen.host.c_str(), b) == 1 && std::equal(a, a + (ipv6 ? 16 : 4), b);
}

std::optional<std::int64_t> parseInteger(std::string_view text, bool allowNegative) {
  // The largest 64-bit value has 19 digits, and a minus sign adds one. Values of 19 digits that
  // still overflow are caught by from_chars, which also refuses a leading '+'.
  if (text.empty() || text.size() > 19 + (allowNegative ? 1 : 0)) return std::nullopt;
  if (text.front() == '-' && !allowNegative) return std::nullopt;
  if (text.front() == '-' && text.size() == 1) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number followed by anything else, such as "12x", stops before the end and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<SNodeChoice> parseNodeName(std::string_view text) {
  for (int n = 0; n < kResultNodeCount; ++n) {
    if (text == kResultNodes[n].sigmaRName) return SNodeChoice{n, true};
    if (text == kResultNodes[n].sigmaBName) return SNodeChoice{n, false};
  }
  return std::nullopt;
}

std::optional<SLocalDay> parseDayText(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Only the shape is checked here; a well-formed text such as "2024-02-30" is left to
  // parseLocalDay to judge.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  }
  return parseLocalDay(text);
}

bool parseSeriesQuery(const SQueryParams& params, SSeriesQuery& query, std::string& reason) {
  if (!onlyKnown(params, {"node", "from", "to", "width"}, reason)) return false;
  const std::string* node = single(params, "node");
  const std::string* from = single(params, "from");
  const std::string* to = single(params, "to");
  const std::string* width = single(params, "width");
  if (!node || !from || !to) {
    reason = "node, from and to are required";
    return false;
  }
  const auto choice = parseNodeName(*node);
  if (!choice) {
    reason = "unknown node";
    return false;
  }
  const auto fromSec = parseInteger(*from, true);
  const auto toSec = parseInteger(*to, true);
  if (!fromSec || !toSec) {
    reason = "from and to must be whole epoch seconds";
    return false;
  }
  std::int64_t span = 0;
  // Both ends may be any 64-bit value, so a far negative from with a far positive to can overflow
  // the difference; the builtin reports that before span is compared. A span of exactly 172800 s
  // passes.
  if (*toSec <= *fromSec || __builtin_sub_overflow(*toSec, *fromSec, &span) ||
      span > kMaxSeriesSpan) {
    reason = "to must be after from, by at most " + std::to_string(kMaxSeriesSpan) + " s";
    return false;
  }
  int columns = kDefaultSeriesWidth;
  if (width) {
    const auto number = parseInteger(*width, false);
    if (!number || *number < 1 || *number > kMaxSeriesWidth) {
      reason = "width must be 1 to " + std::to_string(kMaxSeriesWidth);
      return false;
    }
    columns = static_cast<int>(*number);
  }
  // Written only once every check has passed, so a refused request leaves the caller's query as it
  // was.
  query = SSeriesQuery{*choice, *fromSec, *toSec, columns};
  return true;
}

bool parseEventsQuery(const SQueryParams& params, std::optional<SLocalDay>& day,
                      std::string& reason) {
  if (!onlyKnown(params, {"day"}, reason)) return false;
  // Cleared first, so a day left from before can't pass for this request's: true with an empty day
  // means none was given.
  day.reset();
  if (const std::string* text = single(params, "day")) {
    day = parseDayText(*text);
    if (!day) {
      reason = "day must be a date YYYY-MM-DD";
      return false;
    }
  }
  return true;
}

bool parseNoParams(const SQueryParams& params, std::string& reason) {
  // With no known names, the first parameter of any name is refused.
  return onlyKnown(params, {}, reason);
}
