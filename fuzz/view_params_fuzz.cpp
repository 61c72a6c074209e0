// Requests of any content against the live view's parameter readers.
//
// The input is a Host header line, then a query string ("k=v&k=v"); both go
// through the readers the server uses. Whatever they accept must hold what
// the server relies on: a series range that is ordered and bounded, a width
// within its limits, a node of the table, a day that reads back as the text
// given, and a Host only ever of this server's port.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "common/result_nodes.h"
#include "stress_view/request_params.h"

namespace {

SQueryParams splitQuery(std::string_view query) {
  SQueryParams params;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    params.emplace_back(std::string(pair.substr(0, eq)),
                        eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return params;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view host = input.substr(0, newline);
  const std::string_view query =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  for (const char* listen : {"127.0.0.1:0", "[::1]:0", "0.0.0.0:0", "192.168.1.5:0"}) {
    if (!hostAllowed(host, *parseListenAddress(listen), 8080)) continue;
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || parseInteger(host.substr(colon + 1), false) != 8080) {
      std::abort();
    }
  }
  if (const auto listen = parseListenAddress(host)) {
    if (listen->port < 0 || listen->port > 65535 || listen->host.empty()) std::abort();
  }

  const SQueryParams params = splitQuery(query);
  SSeriesQuery series;
  std::string reason;
  if (parseSeriesQuery(params, series, reason)) {
    if (!(series.from < series.to) || series.to - series.from > kMaxSeriesSpan) std::abort();
    if (series.width < 1 || series.width > kMaxSeriesWidth) std::abort();
    if (series.node.node < 0 || series.node.node >= kResultNodeCount) std::abort();
  } else if (reason.empty()) {
    std::abort();
  }
  std::optional<SLocalDay> day;
  reason.clear();
  if (parseEventsQuery(params, day, reason)) {
    if (day) {
      const std::string text = day->text();
      if (!parseDayText(text) || day->end <= day->start) std::abort();
    }
  } else if (reason.empty()) {
    std::abort();
  }
  if (const auto named = parseDayText(host)) {
    if (named->text() != host) std::abort();
  }
  return 0;
}
