/*
 * Folds a day's result records into running maxima and last-sample flags, then holds them against
 * the text of the day's protocol. Slots are filled in a fixed order and the report's maxima lines
 * are read in that same order, so position alone ties a record to its lines. The day must be
 * restarted before the first sample of another one is added.
 */
#include "fuzz/day_maxima.h"

#include <sstream>

namespace fuzzing {
namespace {

const std::string kTitleS = "Отчет по задачам расчета размахов напряжений:";
const std::string kExceededText = "Превышение максимально допустимого значения";
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kTimeWidth = 25;

// Equal values keep the earlier time: samples 5, 7, 7 keep the time of the second. A NaN compares
// false and changes nothing.
void raise(double value, const std::string& timeText, double& maximum, std::string& maxText) {
  if (value > maximum) {
    maximum = value;
    maxText = timeText;
  }
}

std::string formatted(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace

void CDayMaxima::startDay() { *this = CDayMaxima{}; }

void CDayMaxima::add(const CTirelOutput& result, const std::string& timeText) {
  // Runs on across the three calls below, so the second family starts at kNodes1Count.
  int slot = 0;
  auto family = [&](const double* sigmaB, const double* sigmaR, const std::int32_t* exceeded,
                    int count) {
    for (int i = 0; i < count; ++i, ++slot) {
      raise(sigmaB[i], timeText, sigmaB_[slot].value, sigmaB_[slot].timeText);
      raise(sigmaR[i], timeText, sigmaR_[slot].value, sigmaR_[slot].timeText);
      exceeded_[slot] = exceeded[i] != 0;
    }
  };
  family(result.sigmaB1, result.sigmaR1, result.exceeded1, kNodes1Count);
  family(result.sigmaB2, result.sigmaR2, result.exceeded2, kNodes2Count);
  family(result.sigmaBPipe, result.sigmaRPipe, result.exceededPipe, kPipeNodesCount);
}

std::string CDayMaxima::compareWithLastProtocol(const std::string& report) const {
  const std::size_t title = report.rfind(kTitleS + "\n");
  if (title == std::string::npos) return "no protocol";
  const std::vector<std::string> lines = splitLines(report.substr(title));
  // Title, empty line, two heading lines, deviations, two heading lines.
  std::size_t at = 4;
  std::vector<std::string> deviations;
  while (at < lines.size() && lines[at].find(kExceededText) != std::string::npos) {
    deviations.push_back(trimmed(lines[at].substr(0, kNameWidth)));
    ++at;
  }
  // With two deviations the index went from 4 to 6 in the loop and becomes 8 here, the first
  // maxima line.
  at += 2;
  std::vector<std::string> expectedDeviations;
  for (int slot = 0; slot < kPrimaries; ++slot) {
    for (const CMaximum* maximum : {&sigmaB_[slot], &sigmaR_[slot]}) {
      if (at >= lines.size()) return "protocol cut short";
      const std::string& line = lines[at++];
      // Padding never cuts: a 19-character time gets 6 spaces, a text of 25 or more stays whole.
      const std::string expectedTime =
          maximum->timeText.size() < kTimeWidth
              ? maximum->timeText + std::string(kTimeWidth - maximum->timeText.size(), ' ')
              : maximum->timeText;
      const std::string expected = expectedTime + formatted(maximum->value);
      if (line.compare(kNameWidth, expected.size(), expected) != 0) {
        return "maximum misreported, expected \"" + expected + "\" in: " + line;
      }
      // Two lines share a slot, so its name is taken once, from the SigmaR line.
      if (maximum == &sigmaR_[slot] && exceeded_[slot]) {
        expectedDeviations.push_back(trimmed(line.substr(0, kNameWidth)));
      }
    }
  }
  // Order counts too: the deviations must be listed in slot order.
  if (deviations != expectedDeviations) return "deviation list differs from the last flags";
  return "";
}

}  // namespace fuzzing
