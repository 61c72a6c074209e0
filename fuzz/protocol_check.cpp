/*
 * Walks a report file line by line and returns the first departure from the expected layout as
 * text, or an empty string. One index moves through the lines day by day; each maxima line is cut
 * into name, time and value, and a time text is checked field by field. Widths and positions count
 * bytes, so a Cyrillic letter in UTF-8 takes two.
 */
#include "fuzz/protocol_check.h"

#include <cmath>
#include <cstddef>

namespace fuzzing {
namespace {

const std::string kTitleS = "Отчет по задачам расчета размахов напряжений:";
const std::string kTitleSV =
    "Отчет по задачам расчета квазистатических напряжений для расчета вибронагруженности:";
const std::string kDeviations = "Зарегистрированные отклонения:";
const std::string kListHeading = "идентификатор сообщения" + std::string("описание");
const std::string kTableHeading =
    "идентификатор сообщения" + std::string("время регистрации") + "максимальное значение";
const std::string kExceeded = "Превышение максимально допустимого значения";
const std::string kNoData = "нет данных";
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kTimeWidth = 25;
constexpr std::size_t kValueWidth = 30;
constexpr int kPrimaryCalculators = 22;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits at text[at] forming a number in [low, high].
bool twoDigits(const std::string& text, std::size_t at, int low, int high) {
  if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1])) return false;
  const int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return value >= low && value <= high;
}

// A field longer than its width is not cut: length 19 in width 25 gives 25, length 31 in width 30
// gives 31.
std::size_t padded(std::size_t length, std::size_t width) {
  return length < width ? width : length;
}

bool allSpaces(const std::string& text, std::size_t from, std::size_t to) {
  // Callers rely on this bound: once the check passes, the end position is a valid start for
  // compare, find and substr.
  if (to > text.size()) return false;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// "<name padded to 30><time padded to 25><value padded to 30>".
std::string checkMaximumLine(const std::string& line) {
  const std::size_t nameEnd = line.find(' ');
  if (nameEnd == std::string::npos || nameEnd == 0) return "maxima line without a name: " + line;
  std::size_t at = padded(nameEnd, kNameWidth);
  if (!allSpaces(line, nameEnd, at)) return "name field not padded: " + line;
  std::string timeText;
  // Tested before the search for a colon, because this text has none.
  if (line.compare(at, kNoData.size(), kNoData) == 0) {
    timeText = kNoData;
  } else {
    const std::size_t timeEnd = line.find(':', at);
    if (timeEnd == std::string::npos || timeEnd + 6 > line.size()) return "no time: " + line;
    timeText = line.substr(at, timeEnd + 6 - at);
    if (!isReportTime(timeText)) return "bad time text: " + line;
  }
  const std::size_t timeStart = at;
  at += timeText.size();
  const std::size_t valueStart = timeStart + padded(timeText.size(), kTimeWidth);
  if (!allSpaces(line, at, valueStart)) return "time field not padded: " + line;
  // If the value runs to the line's end, find gives npos and the count is large enough for substr
  // to take the rest.
  const std::size_t valueEnd = line.find(' ', valueStart);
  const std::string valueText = line.substr(valueStart, valueEnd - valueStart);
  if (valueText.empty()) return "no value: " + line;
  if (line.size() != valueStart + padded(valueText.size(), kValueWidth) ||
      !allSpaces(line, valueStart + valueText.size(), line.size())) {
    return "value field not padded: " + line;
  }
  char* end = nullptr;
  const double value = std::strtod(valueText.c_str(), &end);
  if (*end != '\0') return "value is not a number: " + line;
  if (std::isnan(value)) return "NaN maximum: " + line;
  // Exact comparison works because strtod and the literal turn the same decimal text into the same
  // double.
  if (timeText == kNoData && value != 0.0 && value != -1.79769e+308) {
    return "a maximum without a time: " + line;
  }
  return "";
}

}  // namespace

bool isReportTime(const std::string& text) {
  if (text.empty()) return false;
  // The year is zero-padded to 4 characters, a minus sign included.
  const bool negative = text[0] == '-';
  std::size_t at = negative ? 1 : 0;
  while (at < text.size() && isDigit(text[at])) ++at;
  // The minus sign counts towards the four characters: -001 passes, -01 does not.
  if (at < 4 || at == (negative ? 1u : 0u)) return false;
  // Fifteen characters follow the year, as in .03.05_07:08:09. The size test comes first to keep
  // the offsets after it inside the text.
  return text.size() == at + 15 && text[at] == '.' && twoDigits(text, at + 1, 1, 12) &&
         text[at + 3] == '.' && twoDigits(text, at + 4, 1, 31) && text[at + 6] == '_' &&
         twoDigits(text, at + 7, 0, 23) && text[at + 9] == ':' && twoDigits(text, at + 10, 0, 59) &&
         text[at + 12] == ':' && twoDigits(text, at + 13, 0, 60);
}

std::string checkReportFile(const std::string& content, bool modeS) {
  if (content.empty()) return "";
  // Without a final newline the search below would give npos, and npos + 1 would wrap start to 0
  // and repeat the loop forever.
  if (content.back() != '\n') return "last line not ended";
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = content.find('\n', start);
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  std::size_t i = 0;
  // Consumes the line even when it differs; each caller then returns at once.
  auto expect = [&](const std::string& text) { return i < lines.size() && lines[i++] == text; };
  while (i < lines.size()) {
    if (lines[i] == (modeS ? kTitleS : kTitleSV)) {
      ++i;
      if (!expect("") || !expect(kDeviations) || !expect(kListHeading)) return "bad protocol head";
      // The ending must follow at least one other character. In mode SV the loop is skipped, so
      // the next heading must come immediately.
      while (modeS && i < lines.size() && lines[i].size() > kExceeded.size() &&
             lines[i].compare(lines[i].size() - kExceeded.size(), kExceeded.size(), kExceeded) ==
                 0) {
        ++i;
      }
      if (!expect(kDeviations) || !expect(kTableHeading)) return "bad maxima heading";
      // 22 calculators give 44 lines in mode S and 88 in mode SV.
      const int maximaLines = kPrimaryCalculators * (modeS ? 2 : 4);
      for (int n = 0; n < maximaLines; ++n) {
        if (i >= lines.size()) return "protocol cut short";
        const std::string fault = checkMaximumLine(lines[i++]);
        if (!fault.empty()) return fault;
      }
    }
    if (!expect("") || !expect("")) return "a day not closed by two empty lines";
  }
  return "";
}

}  // namespace fuzzing
