/*
 * Reads the command-line words once, from left to right, into a set of arguments that starts out
 * with the defaults. An option takes the next word as its value, and a word without a leading dash
 * is the database. The first mistake ends the pass with a reason and no result; a missing database
 * is noticed only after the last word.
 */
#include "stress_view/view_arguments.h"

#include <cmath>
#include <cstdlib>

namespace {

// Seconds as a plain positive decimal number, at most a day.
std::optional<double> parseSeconds(const std::string& text) {
  // Checked first because strtod would also take 1e3, inf, a sign or leading blanks.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end test refuses 1.2.3, where strtod stops after 1.2.
  if (end != text.c_str() + text.size() || !(value > 0) || value > 86400) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SViewArguments> parseViewArguments(const std::vector<std::string>& words,
                                                 std::string& reason) {
  SViewArguments arguments;
  // The default must be a valid address, since the result is dereferenced directly.
  arguments.listen = *parseListenAddress(kDefaultListen);
  bool haveDatabase = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--listen" || word == "--stale-after") {
      if (i + 1 >= words.size()) {
        reason = word + " needs a value";
        return std::nullopt;
      }
      const std::string& value = words[++i];
      if (word == "--listen") {
        const auto listen = parseListenAddress(value);
        if (!listen) {
          reason = "not an ADDRESS:PORT (IPv4 address or [IPv6], port 0-65535): " + value;
          return std::nullopt;
        }
        arguments.listen = *listen;
      } else {
        const auto seconds = parseSeconds(value);
        if (!seconds) {
          reason = "--stale-after takes seconds above 0, at most 86400: " + value;
          return std::nullopt;
        }
        arguments.staleAfter = *seconds;
      }
    } else if (word == "--curve") {
      // A second curve is refused, while a repeated --listen or --stale-after replaces the earlier
      // value.
      if (i + 1 >= words.size() || !arguments.curve.empty()) {
        reason = i + 1 >= words.size() ? "--curve needs a value" : "more than one curve given";
        return std::nullopt;
      }
      arguments.curve = words[++i];
    } else if (!word.empty() && word[0] == '-') {
      reason = "unknown option " + word;
      return std::nullopt;
    } else if (haveDatabase) {
      reason = "more than one database given";
      return std::nullopt;
    } else {
      arguments.database = word;
      haveDatabase = true;
    }
  }
  if (!haveDatabase || arguments.database.empty()) {
    reason = "no database given";
    return std::nullopt;
  }
  return arguments;
}
