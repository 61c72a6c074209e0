// The daily protocols of the stress module.
//
// Texts are UTF-8 and field widths count bytes, which is what a narrow
// stream's setw does: a Cyrillic letter fills two bytes of a field. Fields
// are left-justified; a text as long as its field or longer is written whole
// and runs into the next one. Numbers use the stream's default notation
// (6 significant digits). Every line end flushes, so a protocol survives a
// crash that follows it.
#include <iomanip>
#include <ostream>

#include "service/stress/stress_values.h"

namespace {

constexpr int kNameWidth = 30;
constexpr int kTimeWidth = 25;
constexpr int kValueWidth = 30;

const char* const kTitleS = "Отчет по задачам расчета размахов напряжений:";
const char* const kTitleSV =
    "Отчет по задачам расчета квазистатических напряжений для расчета вибронагруженности:";
const char* const kDeviationsHeading = "Зарегистрированные отклонения:";
const char* const kMessageIdColumn = "идентификатор сообщения";
const char* const kDescriptionColumn = "описание";
const char* const kTimeColumn = "время регистрации";
const char* const kMaximumColumn = "максимальное значение";
const char* const kRangeExceededText = "Превышение максимально допустимого значения";

bool canWrite(const std::ofstream* stream) { return stream != nullptr && stream->is_open(); }

// Title, its empty line and the four heading lines shared by both modes; the
// deviation lines of mode S go between the two headings, so the caller
// writes them through the callback.
template <typename WriteDeviations>
void writeProtocolHead(std::ostream& out, const char* title, WriteDeviations&& writeDeviations) {
  out.setf(std::ios::left, std::ios::adjustfield);
  out << title << std::endl;
  out << std::endl;
  out << kDeviationsHeading << std::endl;
  out << std::setw(kNameWidth) << kMessageIdColumn << kDescriptionColumn << std::endl;
  writeDeviations();
  out << kDeviationsHeading << std::endl;
  out << std::setw(kNameWidth) << kMessageIdColumn << std::setw(kTimeWidth) << kTimeColumn
      << std::setw(kValueWidth) << kMaximumColumn << std::endl;
}

void writeMaximumLine(std::ostream& out, const std::string& name, const std::string& timeText,
                      double value) {
  out << std::setw(kNameWidth) << name << std::setw(kTimeWidth) << timeText
      << std::setw(kValueWidth) << value << std::endl;
}

void writeCladdingMaximum(std::ostream& out, const CSigmaStress& series) {
  writeMaximumLine(out, series.name, series.maxTimeText, series.maxValue);
}

}  // namespace

bool CStressValues::WriteProtocolDataS(std::ofstream* stream) const {
  if (!canWrite(stream) || !computed) return false;
  std::ostream& out = *stream;
  writeProtocolHead(out, kTitleS, [&] {
    forEachPrimary([&](const CCalcStress& calc) {
      if (!calc.exceeded) return;
      out << std::setw(kNameWidth) << calc.get_SigmaRangeName() << kRangeExceededText << std::endl;
    });
  });
  forEachPrimary([&](const CCalcStress& calc) {
    writeMaximumLine(out, calc.get_SigmaBName(), calc.timeMaxSigmaB, calc.maxSigmaB);
    writeMaximumLine(out, calc.get_SigmaRangeName(), calc.timeMaxSigmaRange, calc.maxSigmaRange);
  });
  return true;
}

bool CStressValues::WriteProtocolDataSV(std::ofstream* stream) const {
  if (!canWrite(stream) || !computed) return false;
  std::ostream& out = *stream;
  writeProtocolHead(out, kTitleSV, [] {});
  forEachPrimary([&](const CCalcStress& calc) {
    writeCladdingMaximum(out, calc.claddingA);
    writeCladdingMaximum(out, calc.claddingB);
    writeCladdingMaximum(out, calc.claddingC);
    writeCladdingMaximum(out, calc.claddingD);
  });
  return true;
}
