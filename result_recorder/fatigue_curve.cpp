/*
 * Turns the text of a curve file into an SFatigueCurve and works out the usage of stress cycles
 * from it. readFatigueCurve collects the bytes under a size limit and passes them to
 * parseFatigueCurve, which feeds CCurveParser line by line, stops at the first refusal and ends
 * with finish() for what can be judged only once all lines are in. The parser writes straight into
 * the caller's curve, so after a false the curve may be half filled. allowedCycles and cycleUsage
 * rely on the sign and order checks made while parsing, since they take logarithms of ratios.
 */
#include "result_recorder/fatigue_curve.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "common/safe_open.h"
#include "common/sha256.h"

namespace {

// A curve file is a few dozen lines; a larger file is no curve.
constexpr std::size_t kMostBytes = 1 << 20;

// Strips carriage returns too, so a file with CRLF line ends parses like one with LF. The result
// is a view into the caller's text.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The next word of rest (split at spaces or tabs), removed from it.
std::string_view nextWord(std::string_view& rest) {
  rest = trimmed(rest);
  const auto end = rest.find_first_of(" \t");
  const std::string_view word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return word;
}

// The number must use up the whole word, so "12x" is refused. from_chars also accepts "inf" and
// "nan", which isfinite turns away. On false, value may already hold the refused number, such as
// -5.
bool positiveNumber(std::string_view word, double& value) {
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return !word.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value) &&
         value > 0;
}

// Ten digits instead of the stream's default six: 1234567 and 1234568 would otherwise both show as
// 1.23457e+06 in an order message.
std::string shown(double value) {
  std::ostringstream text;
  text.precision(10);
  text << value;
  return text.str();
}

// Carries what must be remembered between lines: the keys already seen and the line number for
// messages. It holds references only, so the curve, the error and the name must outlive it.
class CCurveParser {
 public:
  CCurveParser(const std::string& shownAs, SFatigueCurve& curve, std::string& error)
      : shownAs_(shownAs), curve_(curve), error_(error) {}

  bool line(int number, std::string_view text) {
    line_ = number;
    // The comment is cut off before the key is read, so a curve's name cannot contain "#".
    text = trimmed(text.substr(0, text.find('#')));
    if (text.empty()) return true;
    const std::string_view key = nextWord(text);
    const std::string_view rest = trimmed(text);
    if (key == "name") return once(seenName_, key) && name(rest);
    if (key == "curve_modulus") {
      return once(seenCurveModulus_, key) && single(rest, "modulus", curve_.curveModulus);
    }
    if (key == "material_modulus") {
      return once(seenMaterialModulus_, key) && single(rest, "modulus", curve_.materialModulus);
    }
    if (key == "point") return point(rest);
    if (key == "factor") return factor(rest);
    return fail("unknown key \"" + std::string(key) +
                "\" (name, curve_modulus, material_modulus, point, factor)");
  }

  bool finish() {
    // Zero makes fail() leave out the line number, since a missing entry belongs to no line.
    line_ = 0;
    if (!seenName_) return fail("no name");
    if (!seenCurveModulus_) return fail("no curve_modulus");
    if (!seenMaterialModulus_) return fail("no material_modulus");
    if (curve_.points.size() < 2) return fail("fewer than two points");
    return true;
  }

 private:
  bool fail(const std::string& what) {
    error_ = shownAs_ + (line_ > 0 ? ":" + std::to_string(line_) : "") + ": " + what;
    return false;
  }

  bool once(bool& seen, std::string_view key) {
    if (seen) return fail(std::string(key) + " given twice");
    seen = true;
    return true;
  }

  bool name(std::string_view rest) {
    if (rest.empty()) return fail("empty name");
    curve_.name = rest;
    return true;
  }

  bool number(std::string_view word, const char* what, double& value) {
    if (positiveNumber(word, value)) return true;
    return fail(std::string(what) + " \"" + std::string(word) + "\" is no positive number");
  }

  bool single(std::string_view rest, const char* what, double& value) {
    const std::string_view word = nextWord(rest);
    if (!number(word, what, value)) return false;
    if (!trimmed(rest).empty()) return fail("more than one value");
    return true;
  }

  bool point(std::string_view rest) {
    SCurvePoint point;
    const std::string_view amplitude = nextWord(rest);
    const std::string_view cycles = nextWord(rest);
    if (cycles.empty() || !trimmed(rest).empty()) {
      return fail("a point is an amplitude (MPa) and a number of cycles");
    }
    if (!number(amplitude, "amplitude", point.amplitude) ||
        !number(cycles, "cycles", point.cycles)) {
      return false;
    }
    // Each point is compared with its predecessor alone, which was checked the same way, so the
    // whole list is strictly ordered. Equal amplitudes must be refused because the logarithm of
    // their ratio would be zero, and allowedCycles divides by it.
    if (!curve_.points.empty()) {
      const SCurvePoint& before = curve_.points.back();
      if (point.amplitude >= before.amplitude) {
        return fail("amplitudes must fall from point to point (" + shown(point.amplitude) +
                    " after " + shown(before.amplitude) + ")");
      }
      if (point.cycles <= before.cycles) {
        return fail("cycles must rise from point to point (" + shown(point.cycles) + " after " +
                    shown(before.cycles) + ")");
      }
    }
    curve_.points.push_back(point);
    return true;
  }

  bool factor(std::string_view rest) {
    const std::string_view name = nextWord(rest);
    const std::string_view value = nextWord(rest);
    if (value.empty() || !trimmed(rest).empty()) {
      return fail("a factor is a node's SigmaR name and a number");
    }
    int node = 0;
    while (node < kResultNodeCount && kResultNodes[node].sigmaRName != name) ++node;
    // The search ends at kResultNodeCount when no name matched; this has to be caught before node
    // indexes the arrays below.
    if (node == kResultNodeCount) {
      return fail("unknown node \"" + std::string(name) + "\" (a SigmaR name, e.g. 10JEC11SR901)");
    }
    if (factorSeen_[node]) return fail("factor of " + std::string(name) + " given twice");
    factorSeen_[node] = true;
    return number(value, "factor", curve_.factor[node]);
  }

  const std::string& shownAs_;
  SFatigueCurve& curve_;
  std::string& error_;
  int line_ = 0;
  bool seenName_ = false, seenCurveModulus_ = false, seenMaterialModulus_ = false;
  std::array<bool, kResultNodeCount> factorSeen_{};
};

}  // namespace

bool parseFatigueCurve(std::string_view text, const std::string& shownAs, SFatigueCurve& curve,
                       std::string& error) {
  curve = SFatigueCurve{};
  // Must come before the parsing, which overwrites only the nodes that have a factor line. Left at
  // zero, a node without one would get amplitude 0 and so no usage.
  curve.factor.fill(1.0);
  // Taken over the text as given, comments and blank lines included, so any edit of the file
  // changes it.
  curve.sha256 = sha256Hex(text);
  CCurveParser parser(shownAs, curve, error);
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (!parser.line(++number, text.substr(0, end))) return false;
    // A newline at the very end leaves text empty and stops the loop, so it does not count as a
    // further line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return parser.finish();
}

bool readFatigueCurve(const std::string& path, SFatigueCurve& curve, std::string& error) {
  const CFileDescriptor file = openRegularFile(path);
  std::ifstream stream;
  if (!file.valid() || !openStreamOn(stream, file)) {
    error = "cannot read the curve file " + path;
    return false;
  }
  std::string text;
  char buffer[4096];
  // The last block is usually shorter than the buffer, which makes read() fail although bytes
  // arrived; gcount() keeps that tail.
  while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(stream.gcount()));
    if (text.size() > kMostBytes) {
      error = path + ": larger than a curve file can be";
      return false;
    }
  }
  // The loop ends on a read error as well as at the end of the file; without this check a partly
  // read file would be parsed as a whole one.
  if (stream.bad()) {
    error = "cannot read the curve file " + path;
    return false;
  }
  return parseFatigueCurve(text, path, curve, error);
}

double allowedCycles(const SFatigueCurve& curve, double amplitude) {
  const std::vector<SCurvePoint>& points = curve.points;
  if (points.size() < 2 || !(amplitude >= points.back().amplitude)) {
    return std::numeric_limits<double>::infinity();
  }
  // The segment that holds the amplitude; the first one also above the top.
  std::size_t upper = 0;
  while (upper + 2 < points.size() && amplitude < points[upper + 1].amplitude) ++upper;
  // With two points upper stays 0, and in general upper + 1 is a valid index. An amplitude equal
  // to an inner point gives that point's cycles from either neighbouring segment.
  const SCurvePoint& a = points[upper];
  const SCurvePoint& b = points[upper + 1];
  const double slope = std::log(b.cycles / a.cycles) / std::log(b.amplitude / a.amplitude);
  // For points (400, 1000) and (200, 10000) the slope is ln 10 / ln 0.5, about -3.32. Amplitude
  // 283 gives about 3160 cycles, and 800, above the first point, gives 100.
  return a.cycles * std::exp(slope * std::log(amplitude / a.amplitude));
}

double cycleUsage(const SFatigueCurve& curve, int node, double range, double count) {
  // With factor 2, range 200 and moduli 200000 and 160000 the amplitude is 2 * 200 / 2 * 1.25 =
  // 250. Below the curve's last point the division by infinity yields 0.
  const double amplitude = curve.factor[static_cast<std::size_t>(node)] * range / 2.0 *
                           curve.curveModulus / curve.materialModulus;
  return count / allowedCycles(curve, amplitude);
}
